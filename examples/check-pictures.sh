#!/usr/bin/env bash
# check-pictures.sh <script> <folder>: every picture that the script saves
# is in the folder and is not blank. A PNG of a window with nothing drawn in
# it compresses to a few hundred bytes; one with a frame, controls and text
# takes several kilobytes (fewer where the text is drawn without smoothing,
# as under Wine).
set -uo pipefail
script=$1
folder=$2
status=0
for name in $(sed -n 's/^save \([^ ]*\).*/\1/p' "$script"); do
  file="$folder/$name"
  size=$(stat -c %s "$file" 2>/dev/null || echo 0)
  if [ "$(head -c 8 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "check-pictures: $name is missing or no PNG" >&2
    status=1
  elif [ "$size" -lt 3000 ]; then
    echo "check-pictures: $name is blank ($size bytes)" >&2
    status=1
  fi
done
exit $status

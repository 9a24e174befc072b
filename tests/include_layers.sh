#!/usr/bin/env bash
# The include directions of src/ as the README draws them: each folder
# includes only itself and the folders below it, with the exceptions the
# README names. Prints every include that goes the wrong way.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A BELOW=(
  [plugin]="ops cycle config settings ui link host"
  [ops]="cycle config settings ui link host"
  [cycle]="config settings ui link host"
  [config]="settings ui link host"
  [settings]="ui link host"
  [ui]="settings link host"
  [link]=""
  [host]=""
  [resources]="ui link"
)
# The one header of a higher folder that ui/ may take: a declaration that
# includes nothing above link/.
EXCEPTIONS="ui:cycle/status_record.h"

status=0
for folder in "${!BELOW[@]}"; do
  allowed=" $folder platform ${BELOW[$folder]} "
  while IFS=: read -r file _ line; do
    target=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' <<<"$line")
    top=${target%%/*}
    [ "$top" = "$target" ] && continue  # a header beside the file
    case "$allowed" in *" $top "*) continue ;; esac
    case " $EXCEPTIONS " in *" $folder:$target "*) continue ;; esac
    echo "$file includes $target: $folder/ may not include $top/"
    status=1
  done < <(grep -rn '^#include "' "src/$folder")
done
if grep -rnE '^#include "(plugin|ops|cycle|config|settings|ui|link|host|resources)/' platform; then
  echo "platform/ includes something of src/"
  status=1
fi
exit $status

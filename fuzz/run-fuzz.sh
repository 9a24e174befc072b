#!/usr/bin/env bash
# fuzz/run-fuzz.sh SECONDS [--fresh] [--coverage]
#
# Builds the fuzzing harnesses with clang (build-fuzz/), then runs each one
# for SECONDS on one core: first every committed seed (corpus/<harness>) and
# regression input (regressions/<harness>), then inputs of its own making.
# It prints per harness the inputs executed, the edges covered, the corpus it
# reached and what it found; a finding's input is kept in
# build-fuzz/findings/<harness>/ and the script fails.
#
#   --fresh     start from the committed inputs alone (./run test); without
#               it the corpus grown by earlier runs (build-fuzz/corpus/) is
#               taken up again.
#   --coverage  also build the harnesses for clang's line coverage
#               (build-fuzz-coverage/) and print, per harness, the share of
#               lines run in the code it is for, over the corpus it reached.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD

SECONDS_EACH=${1:?usage: fuzz/run-fuzz.sh SECONDS [--fresh] [--coverage]}
shift
FRESH=0
COVERAGE=0
for option in "$@"; do
  case "$option" in
    --fresh) FRESH=1 ;;
    --coverage) COVERAGE=1 ;;
    *) echo "run-fuzz.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

# Each harness, and the code whose line coverage tells how far it reaches
# (groups of paths, each with its own figure, apart by "|").
HARNESSES=(status_channel profile exports controller gcode curve_file)
declare -A COVERED=(
  [status_channel]="src/cycle src/link src/ops src/plugin"
  [profile]="src/settings src/config platform/posix/xml.cpp"
  [exports]="src"
  [controller]="tools/emulator/frame_parser.cpp|tools/emulator/machine.cpp tools/emulator/motion.cpp tools/emulator/boot_loader.cpp"
  [gcode]="tools/host/gcode.cpp"
  [curve_file]="src/settings/curve_spline.cpp|src/ui/curve_editor_dialog.cpp"
)

configure() {
  local dir=$1
  shift
  cmake -S "$SOURCE" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRA_TESTS=OFF -DVELTRA_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" --target fuzzers
}

configure build-fuzz -DVELTRA_FUZZ=ON
BUILD=$SOURCE/build-fuzz
rm -rf "$BUILD/findings" "$BUILD/runs"
mkdir -p "$BUILD/findings" "$BUILD/runs"

status=0
declare -A SUMMARY
for harness in "${HARNESSES[@]}"; do
  if [ "$FRESH" -eq 1 ]; then
    corpus=$BUILD/runs/$harness/corpus
  else
    corpus=$BUILD/corpus/$harness
  fi
  work=$BUILD/runs/$harness
  findings=$BUILD/findings/$harness/
  mkdir -p "$corpus" "$work" "$findings"
  inputs=("$corpus")
  for committed in "$SOURCE/fuzz/corpus/$harness" "$SOURCE/fuzz/regressions/$harness"; do
    [ -d "$committed" ] && inputs+=("$committed")
  done
  # The plugin writes its diagnostic files into the folder it runs in.
  set +e
  (cd "$work" && "$BUILD/fuzz/fuzz_$harness" "${inputs[@]}" -max_total_time="$SECONDS_EACH" -max_len=8192 \
     -timeout=25 -print_final_stats=1 -artifact_prefix="$findings" >"$work/log" 2>&1)
  result=$?
  set -e
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  # A harness that ended before its first report has no figures.
  edges=$(grep -oE 'cov: [0-9]+' "$work/log" | tail -1 | cut -d' ' -f2 || true)
  size=$(find "$corpus" -type f | wc -l)
  # An input that was merely slow on a busy machine is kept for a look, but
  # is no finding; one beyond the time-out is.
  found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "fuzz_$harness FOUND A FAULT (its input is in $findings; log: $work/log):"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z ]+: )' "$work/log" | head -5 || true
  fi
  SUMMARY[$harness]=$(printf '%-16s %8ss %10s %8s %8s %9s' "$harness" "$SECONDS_EACH" "${executed:-0}" \
                      "${edges:-0}" "$size" "$found")
done

if [ "$COVERAGE" -eq 1 ]; then
  configure build-fuzz-coverage -DVELTRA_FUZZ_COVERAGE=ON
  COVERAGE_BUILD=$SOURCE/build-fuzz-coverage
  for harness in "${HARNESSES[@]}"; do
    profiles=$COVERAGE_BUILD/profiles/$harness
    rm -rf "$profiles"
    mkdir -p "$profiles"
    corpus=$([ "$FRESH" -eq 1 ] && echo "$BUILD/runs/$harness/corpus" || echo "$BUILD/corpus/$harness")
    inputs=("$corpus")
    for committed in "$SOURCE/fuzz/corpus/$harness" "$SOURCE/fuzz/regressions/$harness"; do
      [ -d "$committed" ] && inputs+=("$committed")
    done
    (cd "$profiles" && LLVM_PROFILE_FILE="$profiles/%p.profraw" \
       "$COVERAGE_BUILD/fuzz/fuzz_$harness" "${inputs[@]}" -runs=0 >/dev/null 2>&1) || true
    llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata" 2>"$profiles/merge.log"
    IFS='|' read -r -a groups <<<"${COVERED[$harness]}"
    for group in "${groups[@]}"; do
      paths=()
      for path in $group; do paths+=("$SOURCE/$path"); done
      total=$(llvm-cov-14 report "$COVERAGE_BUILD/fuzz/fuzz_$harness" \
                -object "$COVERAGE_BUILD/platform/posix/libveltra_platform.so" \
                -instr-profile="$profiles/merged.profdata" -show-region-summary=false \
                -show-branch-summary=false -show-instantiation-summary=false \
                -path-equivalence="$COVERAGE_BUILD/..,$SOURCE" "${paths[@]}" | awk '$1 == "TOTAL" {print $NF}')
      SUMMARY[$harness]="${SUMMARY[$harness]}   ${total:-?} of the lines of $group;"
    done
  done
fi

echo
printf '%-16s %9s %10s %8s %8s %9s\n' harness time executed edges corpus findings
for harness in "${HARNESSES[@]}"; do echo "${SUMMARY[$harness]}"; done
exit $status

#!/usr/bin/env bash
# The demo, two sessions of the host stand-in with the plugin against the
# substitute controller on a loopback address of its own. The controller
# starts with the older firmware "01.05". The first session (demo.script)
# connects: Reset asks whether to update the firmware, the answer is Yes,
# the update dialog shows the upload of the plugin's image (its picture is
# kept in <build>/demo-pictures/firmware-update.png), the controller comes
# back with "01.09" and the dialog's OK is pressed; then status frames mirrored into the
# host, the outputs and keep-alives to the controller, and the final outputs
# and the shutdown stop at the end. The second (motion.script) homes X, Y and Z, runs
# the sample program with a progress bar, jogs and probes down to the
# controller's surface. Then the report: where the host and the controller
# see the axes (they must agree), the records the controller executed, its
# lowest buffer level while moving, its underruns (there must be none) and
# the time taken, and how long the update took. Any failed check makes the
# demo fail. Then a third session (windows.script) opens the plugin's
# windows through the host's menu and saves each as a PNG picture into the
# same folder as the update dialog's, <build>/demo-pictures/. Last, the
# plasma example cuts on the controller's torch and keeps pictures of the
# status window and the THC voltage graph mid-cut in the same folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# The pictures the sessions keep of the plugin's windows.
pictures="$build/demo-pictures"
mkdir -p "$pictures"
rm -f "$pictures"/*.png
cleanup() {
  stop_controller
  rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s%N)

. "$here/../tools/emulator/start-on-loopback.sh"
# It logs every frame it receives, stops itself when the plugin falls silent
# for 1.5 s, and its probe touches when Z reaches -3 mm (-3000 steps). It
# runs the firmware "01.05", and its boot loader takes 2 ms to program each
# chunk of a new image.
start_controller "$build/tools/emulator/veltra-emu" "$work" --verbose --watchdog 1500 --steps 1000,-2000,0,0,0,0 \
  --probe-surface 2,-3000,-1 --firmware-version 01.05 --flash-write 2
echo "controller listening on $address"

cat >"$work/profile.xml" <<PROFILE
<profile>
  <veltra_mach_drv>
    <ETH_BYIP>1</ETH_BYIP>
    <ETH_IP>$address</ETH_IP>
  </veltra_mach_drv>
</profile>
PROFILE

failed=0
fail() {
  echo "demo: FAILED, $*" >&2
  failed=1
}
session() {
  (cd "$work" && "$build/tools/host/veltra-host" --plugin "$build/src/libveltra_drv.so" \
    --profile "$work/profile.xml" --script "$here/$1" --pictures "$pictures")
}

session demo.script | tee "$work/update.out"
grep -q CMD_KEEPALIVE "$work/emu.log" || fail "no keep-alive reached the controller"
# veltra-emu: boot loader: B bytes in N chunks (at most M, the last L), CRC good; starting application V, ...
# veltra-emu: firmware update: found again after T s, running V
image=$(grep -o 'boot loader: [0-9]* bytes in [0-9]* chunks ([^)]*)' "$work/emu.log") || fail "no image was uploaded"
found=$(grep -o 'found again after .*' "$work/emu.log") || fail "the updated controller was not found again"
[ "${found##* }" = 01.09 ] || fail "the controller came back with firmware ${found##* }"
grep -q '^window opened: Firmware update$' "$work/update.out" || fail "the update showed no window"
[ -s "$pictures/firmware-update.png" ] || fail "no picture of the update dialog was kept"
"$here/check-pictures.sh" "$here/demo.script" "$pictures" || fail "a picture of the first session is missing or blank"
# Output pin 3 on, no control flags.
check_controller_log "$work" "04 00 00 00 00 00" || fail "the first session's frames"

session motion.script | tee "$work/host.out"
stop_controller
# No outputs on in the second session.
check_controller_log "$work" "00 00 00 00 00 00" || fail "the second session's frames"

# veltra-emu: motion: N records executed, U underruns, O overruns, lowest buffer level L, steps X,Y,Z,A,B,C
motion=$(grep '^veltra-emu: motion:' "$work/emu.out") || { echo "demo: FAILED, no motion figures" >&2; exit 1; }
read -r executed underruns overruns lowest steps < <(sed -E \
  's/.*: ([0-9]+) records executed, ([0-9]+) underruns, ([0-9]+) overruns, lowest buffer level ([0-9a-z]+), steps (.*)/\1 \2 \3 \4 \5/' \
  <<<"$motion")
IFS=, read -r -a controller <<<"$steps"
samples=$(sed -nE 's/^ran .*: ([0-9]+) samples in .*/\1/p' "$work/host.out")
elapsed_ms=$((($(date +%s%N) - started) / 1000000))

echo
echo "demo report"
for axis in 0 1 2; do
  name=${axis/0/X}; name=${name/1/Y}; name=${name/2/Z}
  host_steps=$(sed -nE "s/^Engine.AxisPosition\[$axis\] = (-?[0-9]+)$/\1/p" "$work/host.out" | tail -n 1)
  printf '  %s: host %s steps, controller %s steps\n' "$name" "$host_steps" "${controller[$axis]}"
  [ "$host_steps" = "${controller[$axis]}" ] || fail "the host and the controller disagree on $name"
done
echo "  records streamed: $executed executed by the controller ($samples from the program, the rest the probe)"
echo "  lowest controller buffer level while moving: $lowest records"
echo "  underruns: $underruns, overruns: $overruns"
echo "  firmware update from 01.05: ${image#boot loader: }, $found"
echo "  the update dialog halfway: $pictures/firmware-update.png"
echo "  time taken: $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s"
[ "$underruns" = 0 ] || fail "the controller's buffer ran dry"
[ "$overruns" = 0 ] || fail "the controller's buffer overflowed"
[ -n "$samples" ] && [ "$executed" -ge "$samples" ] || fail "the controller did not execute the whole program"
[ "$(grep -c '^veltra-emu: CMD_BOOT_START' "$work/emu.log")" = 1 ] || fail "the firmware was updated more than once"

# The windows, offline, from a profile of their own.
(cd "$work" && "$build/tools/host/veltra-host" --plugin "$build/src/libveltra_drv.so" \
  --profile "$work/windows-profile.xml" --script "$here/windows.script" --pictures "$pictures") \
  >"$work/windows.out" 2>&1 || { cat "$work/windows.out"; fail "the windows session failed"; }
"$here/check-pictures.sh" "$here/windows.script" "$pictures" || fail "a window's picture is missing or blank"
echo "  pictures of the windows: $pictures/"

# The live windows during a cut (the example starts a controller of its own).
"$here/plasma.sh" "$build" >"$work/plasma.out" 2>&1 || { cat "$work/plasma.out"; fail "the plasma run failed"; }
grep '^arc voltage' "$work/plasma.out" | sed 's/^/  plasma: /'
echo "  the status window and the THC graph mid-cut: $pictures/status-window.png, $pictures/thc-graph.png"

[ "$failed" = 0 ] || exit 1
echo "demo: OK"

#!/usr/bin/env bash
# The tests of the host's objects as the 32-bit MFC host lays them out
# (host_objects_tests.exe, with the stand-in MFC modules), then the shipped
# 32-bit build end to end under Wine: veltra-host.exe loads
# veltra_drv.dll and runs the demo's script: the host's start-up order (the
# plugin's entries in the real menu bar, its text in the status line), Reset
# against the substitute controller running natively on a loopback address
# ("Ethernet controller connected.", status frames mirrored into the host),
# and a clean shutdown (the final outputs and the shutdown stop reach the
# controller). The controller starts with the older firmware "01.05": Reset
# asks, the script answers Yes, and the DLL's update dialog uploads the image
# it carries (its resource "BIN" 1013) to the controller's boot loader, which
# comes back with "01.09"; the script keeps a picture of the dialog halfway
# (build-win32/pictures/firmware-update.png) and presses its OK once the
# update has ended, then keeps one of the status window online
# (status-online.png). The profile it loads was written by the Linux build, and the
# one it writes is read back by the Linux build: both must hold the same
# settings. Last, the DLL's windows, opened through the host's menu by
# examples/windows.script, are saved as PNG pictures into the same folder,
# and so are the status window and the THC graph in the middle of the plasma
# example's cut (examples/plasma.sh --windows).
#
# Wine's 32-bit loader needs a kernel that runs i386 programs. Where the
# kernel cannot, qemu's user-mode emulator is registered for them (Debian
# leaves that out on amd64); where that is not allowed either, the check is
# skipped and says so.
set -uo pipefail
cd "$(dirname "$0")/../.."
wine32=/usr/lib/wine/wine
# Under qemu-i386 Wine needs the guest address space reserved up front; a
# kernel that runs i386 programs itself ignores this.
export QEMU_RESERVED_VA=0xc0000000

runs_i386() { "$wine32" --version >/dev/null 2>&1; }

if ! runs_i386; then
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null
  if [ -w "$binfmt/register" ] && [ ! -e "$binfmt/qemu-i386" ]; then
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      > "$binfmt/register" 2>/dev/null
  fi
  if ! runs_i386; then
    echo "32-bit check under Wine SKIPPED: this kernel runs no i386 programs and qemu-i386 cannot be registered"
    exit 0
  fi
  echo "32-bit check under Wine: i386 programs run through qemu-i386 (slow start-up)"
fi

export WINEPREFIX="$PWD/build-win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
echo build-win32/tests/plugin/host_objects_tests.exe > build-win32/windows-tests-32bit.txt
xvfb-run -a tests/windows/run-tests.sh build-win32/windows-tests-32bit.txt "$wine32" ||
  { echo "32-bit tests of the host's objects under Wine FAILED"; exit 1; }
wineserver -k 2>/dev/null
# The host's run opens the update dialog: its windows unmanaged, Wine draws
# their frames itself (the virtual X server has no window manager), so that
# the picture of the dialog shows its caption.
"$wine32" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -k 2>/dev/null

linux_host=build/tools/host/veltra-host
linux_plugin=build/src/libveltra_drv.so
work=build-win32/profiles
rm -rf "$work" && mkdir -p "$work"
. tools/emulator/start-on-loopback.sh
trap stop_controller EXIT
# A slow Wine start-up must not look like a dead plugin to the controller.
start_controller build/tools/emulator/veltra-emu "$work" --verbose --steps 1000,-2000,0,0,0,0 \
  --firmware-version 01.05 || exit 1

# A profile's text (it is UTF-16, as the host may keep it), and the elements
# of a section that hold a value, one "<key>text</key>" a line, the value as
# it is (blanks and character references included).
profile_text() { iconv -f UTF-16 -t UTF-8 < "$1" | tr -d '\r'; }
section_values() { profile_text "$1" | sed -n "/<$2>/,/<\\/$3>/p" | grep -o '<[A-Za-z0-9_][^>]*>[^<]*</[A-Za-z0-9_]*>'; }
plugin_section() { section_values "$1" veltra_mach_drv veltra_mach_drv; }
host_sections() { section_values "$1" Preferences Motor; }
utf16_with_mark() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; }

{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } > "$work/seed.xml" <<XML
<?xml version="1.0" encoding="UTF-16"?>
<profile>
  <Preferences><Steps6>2000.</Steps6><SPINRATIO2>0.5</SPINRATIO2><SlaveHome>1</SlaveHome>
    <Title>Fraisage à l'étau</Title><Blank> </Blank><Return>a&#13;b</Return></Preferences>
  <Motor><Tuning axis="X">keep me</Tuning></Motor>
  <veltra_mach_drv>
    <MaxFreq0>100000</MaxFreq0><THCnomvoltage>123.5</THCnomvoltage><thcI>0.00002</thcI>
    <PendStep0>0.250000</PendStep0><ETH_IP>$address</ETH_IP><ETH_BYIP>1</ETH_BYIP><ETH_NAME>VELTRA-0A1B2C</ETH_NAME>
    <GraphYmax>123</GraphYmax><LCurveCnt>3</LCurveCnt><LCurveX1>40.</LCurveX1><LCurveY1>70.</LCurveY1>
    <LCurveX2>100.</LCurveX2><LCurveY2>100.</LCurveY2><LMaxFeed>2500.5</LMaxFeed>
    <DebPin3_ena>1</DebPin3_ena><DebPin3_time>100</DebPin3_time><AnalogIN2Fun>3</AnalogIN2Fun><JoyYReverse1>1</JoyYReverse1>
  </veltra_mach_drv>
</profile>
XML
cp "$work/seed.xml" "$work/linux.xml"
# Without a Reset the Linux run leaves the controller alone.
"$linux_host" --plugin "$linux_plugin" --profile "$work/linux.xml" status > "$work/linux-run.log" 2>&1 \
  || { cat "$work/linux-run.log"; echo "32-bit check: the Linux host could not write the profile"; exit 1; }
cp "$work/linux.xml" "$work/windows.xml"

log=build-win32/host-run.log
pictures=build-win32/pictures
rm -rf "$pictures" && mkdir -p "$pictures"
windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
xvfb-run -a "$wine32" build-win32/tools/host/veltra-host.exe --plugin build-win32/src/veltra_drv.dll \
  --profile "$(windows_path "$work/windows.xml")" --script "$(windows_path examples/demo.script)" \
  --pictures "$(windows_path "$pictures")" "get Planner.MaxPulseRate[0]" > "$log" 2>&1
status=$?
wineserver -k 2>/dev/null
stop_controller
tr -d '\r' < "$log" | grep -v '^\(fixme\|err\|warn\):'
for expected in "status: Ethernet controller plugin initialized." "  VELTRA config... [20000]" \
                "  VELTRA status... [20001]" "  VELTRA network setup... [20002]" "    General Config... [20003]" \
                "window opened: Firmware update" "window closed: Firmware update" \
                "status: Ethernet controller connected." "Planner.MaxPulseRate[0] = 105263"; do
  if ! tr -d '\r' < "$log" | grep -qxF -- "$expected"; then
    echo "32-bit check under Wine FAILED: missing \"$expected\" (exit status $status)"
    exit 1
  fi
done
[ "$status" -eq 0 ] || { echo "32-bit check under Wine FAILED: veltra-host.exe exited with $status"; exit 1; }
[ -s "$pictures/firmware-update.png" ] ||
  { echo "32-bit check under Wine FAILED: no picture of the update dialog halfway"; exit 1; }
examples/check-pictures.sh examples/demo.script "$pictures" ||
  { echo "32-bit check under Wine FAILED: no picture of the status window online"; exit 1; }
check_controller_log "$work" "04 00 00 00 00 00" || { echo "32-bit check under Wine FAILED"; exit 1; }
grep "^veltra-emu: boot loader: 326622 bytes in 319 chunks (at most 1024, the last 990), CRC good; starting application 01.09" \
  "$work/emu.log" && grep "^veltra-emu: firmware update: found again after .* s, running 01.09$" "$work/emu.log" \
  || { echo "32-bit check under Wine FAILED: the DLL did not update the controller's firmware"; exit 1; }

cp "$work/windows.xml" "$work/linux-again.xml"
"$linux_host" --plugin "$linux_plugin" --profile "$work/linux-again.xml" status > "$work/linux-run.log" 2>&1 \
  || { cat "$work/linux-run.log"; echo "32-bit check: the Linux host could not read the Windows profile"; exit 1; }
for written in windows linux-again; do
  if ! diff <(plugin_section "$work/linux.xml") <(plugin_section "$work/$written.xml"); then
    echo "32-bit check FAILED: the settings in $written.xml differ from those the Linux build wrote"; exit 1
  fi
  if ! diff <(host_sections "$work/seed.xml") <(host_sections "$work/$written.xml"); then
    echo "32-bit check FAILED: the host's own sections changed in $written.xml"; exit 1
  fi
  utf16_with_mark "$work/$written.xml" || { echo "32-bit check FAILED: $written.xml is no longer UTF-16"; exit 1; }
done
echo "32-bit check under Wine passed: $(plugin_section "$work/linux.xml" | wc -l) settings read and written alike by both builds"

xvfb-run -a "$wine32" build-win32/tools/host/veltra-host.exe --plugin build-win32/src/veltra_drv.dll \
  --profile "$(windows_path "$work/pictures.xml")" --script "$(windows_path examples/windows.script)" \
  --pictures "$(windows_path "$pictures")" > build-win32/windows-run.log 2>&1
status=$?
wineserver -k 2>/dev/null
if [ "$status" -ne 0 ] || ! examples/check-pictures.sh examples/windows.script "$pictures"; then
  tr -d '\r' < build-win32/windows-run.log | grep -v '^\(fixme\|err\|warn\):'
  echo "32-bit check under Wine FAILED: the windows' pictures (exit status $status)"
  exit 1
fi

# The plasma example with the shipped DLL: the status window and the THC
# voltage graph kept as pictures mid-cut, as the Linux demo keeps them.
WINE="$wine32" examples/plasma.sh build --windows build-win32 > build-win32/plasma-run.log 2>&1 ||
  { cat build-win32/plasma-run.log; echo "32-bit check under Wine FAILED: the plasma cut"; exit 1; }
echo "32-bit check under Wine: the windows' pictures are in $pictures/"

#!/usr/bin/env bash
# The Windows side of ./run test:
#  1. the shipped build, cross-built with MinGW: veltra_drv.dll (32-bit),
#     veltra-host.exe with the stand-in MFC modules, and the tests of the
#     host's MFC objects; the DLL's export and import tables are checked;
#  2. the unit tests built for 64-bit Windows, run under wine64, one process
#     per test (the same sources; 64-bit so that Wine runs them at full speed);
#  3. the host's MFC objects and the 32-bit DLL in the 32-bit host stand-in
#     under Wine (run-32bit.sh);
#  4. the install package (tools/package/package.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
here=tests/windows

cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=ON >/dev/null
# Of the tests, only those of the host's MFC objects need a 32-bit program.
cmake --build build-win32 --target veltra_drv veltra-host host_objects_tests
cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-win64

"$here/check-dll.sh" build-win32/src/veltra_drv.dll

# Wine's own start-up (the prefix, its services) happens once, here. The
# virtual X server has no window manager, so Wine's windows are unmanaged:
# Wine would otherwise wait for a manager (2 s) whenever it hides one.
export WINEPREFIX="$PWD/build-win64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
xvfb-run -a bash -c '
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wine64 reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wineserver -p
  '"$here"'/run-tests.sh build-win64/windows-tests.txt /usr/lib/wine/wine64; status=$?
  wineserver -k; exit $status'

"$here/run-32bit.sh"

# The install package holds exactly the DLL and its text.
tools/package/package.sh

#!/usr/bin/env bash
# Builds the install package veltra_drv-<version>.zip, laid out as the host's
# folder: PlugIns/veltra_drv.dll (the 32-bit DLL without debug sections) and
# INSTALL.txt. Then checks that it holds exactly these two files.
#   package.sh [output directory]   (default build-win32/package)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-win32/package}

# The Windows build of the tests (tests/windows/windows.sh) shares the tree;
# a fresh one needs no test framework.
if [ ! -f build-win32/CMakeCache.txt ]; then
  cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
        -DVELTRA_TESTS=OFF >/dev/null
fi
cmake --build build-win32 --target veltra_drv
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win32/CMakeCache.txt)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/PlugIns" "$out"
i686-w64-mingw32-strip --strip-debug -o "$stage/PlugIns/veltra_drv.dll" build-win32/src/veltra_drv.dll
sed 's/$/\r/' tools/package/INSTALL.txt > "$stage/INSTALL.txt"  # for Windows' own editors
package="$(realpath "$out")/veltra_drv-$version.zip"
rm -f "$package"
(cd "$stage" && zip -q -X "$package" INSTALL.txt PlugIns/veltra_drv.dll)

contents=$(unzip -Z1 "$package" | LC_ALL=C sort | tr '\n' ' ')
if [ "$contents" != "INSTALL.txt PlugIns/veltra_drv.dll " ]; then
  echo "package FAILED: $package holds: $contents"; exit 1
fi
if unzip -p "$package" PlugIns/veltra_drv.dll > "$stage/check.dll" &&
   i686-w64-mingw32-objdump -h "$stage/check.dll" | grep -q '\.debug'; then
  echo "package FAILED: the DLL in $package still has debug sections"; exit 1
fi
echo "package: $package ($(du -k "$package" | cut -f1) KiB): $contents"

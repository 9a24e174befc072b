#!/usr/bin/env bash
# The DLL exports exactly the 21 entry points of the module definition the
# build made from src/plugin/exports.h (beside the DLL), ordinals 1 to 21 in
# alphabetical order; it imports exactly the functions of the reviewed list beside this
# script (Windows system DLLs only, nothing newer than Windows XP SP3, no
# MinGW run time), and its header asks for Windows 5.1 (XP) or below.
#   check-dll.sh <veltra_drv.dll>             check
#   check-dll.sh --list-imports <dll>         print the import list in the committed form
set -euo pipefail
here=$(dirname "$0")

imports() {  # "DLL function" a line, sorted
  i686-w64-mingw32-objdump -p "$1" | awk '
    /^The Import Tables/ { inside = 1; next }
    /^The / { inside = 0 }
    inside && /DLL Name:/ { dll = $3; next }
    inside && dll != "" && /^\t[0-9a-f]+\t +[0-9]+ / { print dll, $3 }' | LC_ALL=C sort -u
}

if [ "${1:-}" = "--list-imports" ]; then imports "$2"; exit 0; fi
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
# "  Name @n" lines, in ordinal order.
expected=$(awk '$2 ~ /^@[0-9]+$/ { print $1 }' "$(dirname "$dll")/exports.def")
# "[   n] Name" lines of the ordinal/name table: ordinal base 1, so name n is ordinal n + 1.
names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^\t\[/ { print $3 }' | tr '\n' ' ')
base=$(awk '/Ordinal Base/ { print $NF; exit }' <<<"$dump")
if [ "$(echo $names)" != "$(echo $expected)" ] || [ "$base" != "1" ]; then
  echo "veltra_drv.dll exports (base $base): $names"; echo "expected: $(echo $expected)"; exit 1
fi

for field in MajorOSystemVersion MinorOSystemVersion MajorSubsystemVersion MinorSubsystemVersion; do
  declare "$field=$(awk -v f="$field" '$1 == f { print $2; exit }' <<<"$dump")"
done
if [ $((MajorOSystemVersion * 100 + MinorOSystemVersion)) -gt 501 ] ||
   [ $((MajorSubsystemVersion * 100 + MinorSubsystemVersion)) -gt 501 ]; then
  echo "veltra_drv.dll asks for Windows $MajorOSystemVersion.$MinorOSystemVersion" \
       "(subsystem $MajorSubsystemVersion.$MinorSubsystemVersion); Windows XP is 5.1"
  exit 1
fi

# Functions that Windows XP SP3 lacks and that compilers' run times or
# habit reach for: never in the list, even after a careless update of it.
newer_than_xp="GetTickCount64 inet_pton inet_ntop InetPtonA InetPtonW InetNtopA InetNtopW WSAPoll
FlsAlloc FlsFree FlsGetValue FlsSetValue InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared
ReleaseSRWLockExclusive ReleaseSRWLockShared TryAcquireSRWLockExclusive InitializeConditionVariable
SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable WakeAllConditionVariable
InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete CreateSymbolicLinkA CreateSymbolicLinkW
GetFinalPathNameByHandleA GetFinalPathNameByHandleW GetFileInformationByHandleEx SetFileInformationByHandle
QueryFullProcessImageNameA QueryFullProcessImageNameW GetSystemTimePreciseAsFileTime CreateEventExA
CreateEventExW CreateMutexExA CreateMutexExW CreateSemaphoreExA CreateSemaphoreExW GetLocaleInfoEx
CompareStringEx LCMapStringEx InitializeCriticalSectionEx"
list="$here/veltra_drv.imports"
if found=$(grep -owFf <(tr ' ' '\n' <<<"$newer_than_xp" | grep .) "$list"); then
  echo "$list names functions that Windows XP SP3 does not have: $(echo $found)"; exit 1
fi
if ! difference=$(diff <(grep -v '^#' "$list") <(imports "$dll")); then
  echo "veltra_drv.dll imports differ from $list (< listed, > imported):"
  echo "$difference"
  echo "check each new import against Windows XP SP3, then: $0 --list-imports $dll > $list (keeping its header)"
  exit 1
fi
echo "veltra_drv.dll: 21 exports with ordinals 1-21 in alphabetical order; asks for Windows" \
     "$MajorOSystemVersion.$MinorOSystemVersion; imports the $(imports "$dll" | wc -l) reviewed functions of:" \
     "$(imports "$dll" | awk '{ print $1 }' | uniq | tr '\n' ' ')"

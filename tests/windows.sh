#!/bin/sh
# The Windows game's tests, as CI runs them: `scripts/windows.sh build`, the
# download unzipped, its program's PE marks (ASLR, high-entropy ASLR, DEP),
# its resources and the zip's dates and credits (tests/windows_download.py),
# then the windows preset's build, its unit tests under Wine and the
# end-to-end suites against the unzipped game, in Wine prefixes made once for
# the run and removed afterwards.
#
# usage: tests/windows.sh [CTEST OPTIONS...]   (e.g. --repeat until-fail:10)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=$root/build/windows
download=$root/build/windows-download

scripts/windows.sh build "$download/pelinvort"
rm -rf "$download/unzipped"
/usr/bin/python3 -m zipfile -e "$download/pelinvort.zip" "$download/unzipped"
game=$download/unzipped/pelinvort/pelinvort.exe
cmp -s "$game" "$download/pelinvort/pelinvort.exe" || {
  echo "windows: the zip's program is not the folder's" >&2
  exit 1
}
marks=$(x86_64-w64-mingw32-objdump -p "$game")
for mark in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  echo "$marks" | grep -qw "$mark" || { echo "windows: pelinvort.exe lacks $mark" >&2; exit 1; }
done
echo "$marks" | grep -q 'Subsystem.*(Windows GUI)' ||
  { echo "windows: pelinvort.exe is not a windowed program" >&2; exit 1; }
if echo "$marks" | grep 'DLL Name:' | grep -viqE ' (ADVAPI32|GDI32|IMM32|KERNEL32|msvcrt|ole32|OLEAUT32|SHELL32|USER32|VERSION|WINMM|SETUPAPI|CFGMGR32)\.dll$'; then
  echo "windows: pelinvort.exe needs a DLL Windows does not have:" >&2
  echo "$marks" | grep 'DLL Name:' >&2
  exit 1
fi
echo "windows: pelinvort.exe has DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT, a window of its own and only Windows' DLLs"
# Its manifest, version and icon, the zip's dates and README.txt's credits.
/usr/bin/python3 -m tests.windows_download "$download/pelinvort.zip" assets

PELINVORT_WINDOWS_PREFIX=$(scripts/lib/windows-deps.sh)
export PELINVORT_WINDOWS_PREFIX
cmake --preset windows -DPELINVORT_WINDOWS_GAME="$game" >/dev/null
# The prefixes of the unit tests and of the end-to-end suites' lanes: made anew
# for this run while the tests build (making one mostly waits on Wine), and
# gone after it.
prefixes=$(cat "$build/wine-prefixes.txt")
end_wine() {
  for prefix in $prefixes; do
    PELINVORT_WINEPREFIX=$prefix scripts/lib/wine.sh --end
  done
}
end_wine
trap 'wait; end_wine' EXIT
made=""
for prefix in $prefixes; do
  PELINVORT_WINEPREFIX=$prefix scripts/lib/wine.sh --make &
  made="$made $!"
done
cmake --build --preset windows --parallel "$jobs"
for job in $made; do
  wait "$job"
done
# The suites under Wine wait on Wine far more than they use a CPU: each lane
# runs beside the CPUs' own work.
lanes=$(sed -n 's/^PELINVORT_WINE_LANES:STRING=//p' "$build/CMakeCache.txt")
ctest --preset windows --parallel "$((jobs + lanes))" "$@"

#!/bin/sh
# Fuzzes the rules for a bounded time: builds frames_fuzz (fuzz preset), runs
# it over the committed corpus plus a scratch one, and fails on a crash. The
# crashing input is kept in build/fuzz/crashes/ for replay:
#   build/fuzz/frames_fuzz build/fuzz/crashes/crash-...
#
# usage: fuzz/run.sh [--merge]
#   --merge  afterwards, add to fuzz/corpus the new inputs that reach code
#            it did not reach (CI leaves it out, so the checkout stays clean)
# env: PELINVORT_FUZZ_SECONDS  how long to fuzz (default 60)
#      PELINVORT_FUZZ_CXX      the clang to build with (default: the newest
#                              one found)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

merge=0
case "${1:-}" in
  --merge) merge=1 ;;
  "") ;;
  *) echo "usage: $0 [--merge]" >&2; exit 2 ;;
esac
seconds=${PELINVORT_FUZZ_SECONDS:-60}

cxx=${PELINVORT_FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
    if command -v "$candidate" >/dev/null 2>&1; then
      cxx=$candidate
      break
    fi
  done
fi
[ -n "$cxx" ] || { echo "fuzz.sh: no clang++ found (install clang libclang-rt-14-dev)" >&2; exit 1; }
major=$("$cxx" -dumpversion | cut -d. -f1)
if [ "$major" -lt 14 ]; then
  echo "fuzz.sh: $cxx is clang $major; the fuzz build needs clang 14 or newer" >&2
  exit 1
fi

# A crash report with function names and lines needs llvm-symbolizer.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for candidate in "llvm-symbolizer-$major" "/usr/lib/llvm-$major/bin/llvm-symbolizer" \
    llvm-symbolizer; do
    if command -v "$candidate" >/dev/null 2>&1; then
      ASAN_SYMBOLIZER_PATH=$(command -v "$candidate")
      export ASAN_SYMBOLIZER_PATH
      break
    fi
  done
fi

cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build --preset fuzz --target frames_fuzz --parallel "$(nproc)"

fuzzer="$root/build/fuzz/frames_fuzz"
crashes="$root/build/fuzz/crashes"
mkdir -p "$crashes"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# New inputs go to the first folder, the scratch one; the committed corpus
# is only read. One process: CI may have two cores.
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$work" fuzz/corpus || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: frames_fuzz failed (status $status); inputs in $crashes:" >&2
  ls -l "$crashes" >&2
  exit 1
fi

if [ "$merge" -eq 1 ]; then
  before=$(find fuzz/corpus -type f | wc -l)
  # By edges alone, not hit counts: a few dozen inputs, not hundreds.
  "$fuzzer" -merge=1 -use_counters=0 -max_len=4096 fuzz/corpus "$work"
  after=$(find fuzz/corpus -type f | wc -l)
  echo "fuzz.sh: fuzz/corpus grew from $before to $after inputs ($(du -sk fuzz/corpus | cut -f1) KB)"
fi

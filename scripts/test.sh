#!/bin/sh
# The whole test suite: a Release build with warnings as errors and its
# tests (unit, frame, end to end in Xvfb, install, memcheck), then the same
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzer for
# a bounded time, then the Debian package.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "dependencies"
scripts/install-deps.sh test

step "release build, warnings as errors"
cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
ctest --preset ci --parallel "$jobs"

step "sanitizer build (address, undefined behaviour)"
cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

if [ -x scripts/fuzz.sh ]; then
  step "fuzzing the rules"
  scripts/fuzz.sh
fi

step "Debian package"
scripts/package.sh "$root/build/package"

step "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo
echo "All tests passed."

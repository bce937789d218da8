#!/bin/sh
# The whole test suite: a Release build with warnings as errors and its
# tests (unit, frame, end to end in Xvfb, install, memcheck), then the same
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzer for
# a bounded time, then the Debian package and Debian's own checks of it
# (lintian, hardening-check).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

# Debian 12's C start files (Scrt1.o, crti.o, crtn.o from libc6-dev) carry no IBT/SHSTK
# marks, so the linker marks no program on it, whatever -fcf-protection did to our code:
# that one check cannot pass here.
hardened() { hardening-check --nocfprotection "$@"; }

# lintian unpacks what it checks and warns when run as root: as root it checks a copy of
# the package as nobody.
lint() { # package.deb
  if [ "$(id -u)" -ne 0 ]; then
    # shellcheck disable=SC2086
    lintian $lintian_options "$1"
    return
  fi
  copy=$(mktemp -d)
  cp "$1" "$copy/package.deb"
  chmod 755 "$copy"
  chmod 644 "$copy/package.deb"
  status=0
  # shellcheck disable=SC2086
  setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$copy" \
    lintian $lintian_options "$copy/package.deb" || status=$?
  rm -rf "$copy"
  return "$status"
}
lintian_options="--pedantic --display-info --display-experimental --fail-on error,warning"

step "dependencies"
scripts/install-deps.sh test

step "release build, warnings as errors"
cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
ctest --preset ci --parallel "$jobs"
hardened build/ci/pelinvort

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

step "Debian's checks: lintian, hardening-check, the manual page"
set -- "$root"/build/package/pelinvort_*.deb
lint "$1"
echo "lintian: no errors or warnings"
unpacked=$(mktemp -d)
dpkg-deb -x "$1" "$unpacked"
hardened "$unpacked/usr/libexec/pelinvort/pelinvort"
rm -rf "$unpacked"
mandoc -T lint -W warning packaging/pelinvort.6
# groff warns on standard error but exits 0.
complaints=$(groff -man -ww -z packaging/pelinvort.6 2>&1)
[ -z "$complaints" ] || { echo "$complaints" >&2; exit 1; }
echo "manual page: no warnings"

step "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "Python: black and flake8"
# Debian's tools, configured in pyproject.toml and .flake8.
black --check .
flake8 .
echo "Python: formatted and clean"

echo
echo "All tests passed."

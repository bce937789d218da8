#!/bin/sh
# The whole test suite: the README's commands in fresh clones (the web page
# among them), then a Release build with warnings as errors and its tests
# (unit, frame, end to end in Xvfb and in headless Chromium, install and
# uninstall, memcheck, the instructions a frame costs), then the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows game built
# with mingw-w64 and tested under Wine (tests/windows.sh), then the fuzzer for
# a bounded time, then the Debian source and binary packages and Debian's own
# checks of them (lintian, hardening-check, autopkgtest, reprotest), formatting
# and lint, and at the end what the run left in the temporary folder and the
# home: nothing but the caches it keeps (tests/suite/leftovers.py).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

# What is in the temporary folder and the home before the run (the format of
# tests/suite/leftovers.py, in sh: Python may not be installed yet); the last step
# compares it with what is there after.
tmp=${TMPDIR:-/tmp}
tmp=${tmp%/}
mkdir -p build
{
  ls -A1 "$tmp" | sed "s|^|$tmp/|"
  ls -A1 ~ | sed 's|^|~/|'
  for deeper in .config .local/share .cache; do
    ls -A1 ~/"$deeper" 2>/dev/null | sed "s|^|~/$deeper/|"
  done
} | LC_ALL=C sort >build/leftovers-before.txt

# Debian 12's C start files (Scrt1.o, crti.o, crtn.o from libc6-dev) carry no IBT/SHSTK
# marks, so the linker marks no program on it, whatever -fcf-protection did to our code:
# that one check cannot pass here.
hardened() { hardening-check --nocfprotection "$@"; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# lintian unpacks what it checks and warns when run as root: as root it checks a copy of
# the packages as nobody.
lint() { # package.changes: the source package and the binaries it lists
  if [ "$(id -u)" -ne 0 ]; then
    # shellcheck disable=SC2086
    lintian $lintian_options "$1"
    return
  fi
  copy=$(mktemp -d)
  dir=$(dirname "$1")
  cp "$1" "$copy/"
  # The files the .changes lists: its lines " md5 size section priority name".
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$1" |
    while read -r f; do cp "$dir/$f" "$copy/"; done
  chmod 755 "$copy"
  chmod 644 "$copy"/*
  status=0
  # Its scratch files in a folder of nobody's inside the copy, gone with it.
  mkdir "$copy/tmp"
  chown nobody:nogroup "$copy/tmp"
  # From the copy: nobody may not enter the folder the suite runs in (a clone under /root).
  # shellcheck disable=SC2086
  (cd "$copy" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$copy" \
    TMPDIR="$copy/tmp" lintian $lintian_options "$copy/$(basename "$1")") || status=$?
  rm -rf "$copy"
  return "$status"
}
lintian_options="--pedantic --display-info --display-experimental --fail-on error,warning"

step "dependencies"
scripts/lib/install-deps.sh test

step "the README's commands in fresh clones; the web page, built with Emscripten"
# The page that clone builds is the one the page's tests below run against (label web); a
# second build, at another path and time, must be the same bytes.
tests/check-fresh.sh "$root/build/web/site"

step "release build, warnings as errors"
cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
# Here the page is built: its tests fail, not skip, when it is missing.
PELINVORT_PAGE_REQUIRED=1 ctest --preset ci --parallel "$jobs"
hardened build/ci/pelinvort

step "sanitizer build (address, undefined behaviour)"
cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

step "Windows: the download (mingw-w64), its unit tests and end-to-end suites under Wine"
tests/windows.sh
echo "Windows: built, unit tests and the unzipped game's suites passed under Wine"

if [ -x fuzz/run.sh ]; then
  step "fuzzing the rules"
  fuzz/run.sh
fi

step "Debian package: dpkg-buildpackage, source and binary"
package=$root/build/package
scripts/maint/package.sh "$package"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
changes=$package/pelinvort_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes

step "Debian's checks: lintian, hardening-check, the manual page"
lint "$changes"
echo "lintian: the source package and the binaries, no errors or warnings"
unpacked=$(mktemp -d)
for deb in "$package"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
hardened "$unpacked/usr/libexec/pelinvort/pelinvort"
# The build's folder in no file the packages install (reprotest below varies it too).
if grep -rlF "$package" "$unpacked"; then
  echo "the build folder $package is named in the files above" >&2
  exit 1
fi
rm -rf "$unpacked"
mandoc -T lint -W warning packaging/pelinvort.6
# groff warns on standard error but exits 0.
complaints=$(groff -man -ww -z packaging/pelinvort.6 2>&1)
[ -z "$complaints" ] || { echo "$complaints" >&2; exit 1; }
echo "manual page: no warnings"

step "autopkgtest: the installed package's smoke test (null runner)"
# The null runner installs the package and the test's dependencies on this machine: the
# package goes again afterwards unless it was installed before.
installed=$(dpkg-query -W -f='${Status}' pelinvort 2>/dev/null || true)
as_root autopkgtest "$changes" -- null
[ "$installed" = "install ok installed" ] || as_root dpkg --remove pelinvort

step "reproducible: reprotest, the package step's build against one more"
# The package step's build is the control, as run here (its tests, all CPUs, this
# folder, time, zone, locale, umask); one more from the source package varies what
# reprotest can vary here (docs/packaging.md), without the tests. The time is fixed to a year
# ahead so that every run varies it. Not varied: the user (reprotest switches users with
# `sudo -h localhost`, which Debian 12's sudo refuses; dpkg-deb writes root:root anyway).
rm -rf "$package/reprotest-control" "$package/reprotest"
mkdir -p "$package/reprotest-control/source-root"
cp "$package"/*.deb "$package/reprotest-control/source-root/"
(cd "$package" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" reprotest \
  --control-build "$package/reprotest-control" --store-dir "$package/reprotest" \
  --vary=-user_group --vary=time.faketimes=+398days+7hours --append-build-command=-Pnocheck \
  "pelinvort_$version.dsc" -- null)

step "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "Python: black and flake8"
# Debian's tools, configured in pyproject.toml and .flake8.
# Black's cache in the build tree, not the home.
BLACK_CACHE_DIR=$root/build/black-cache black --check .
flake8 .
echo "Python: formatted and clean"

step "the machine as it was: nothing new in the temporary folder or the home"
/usr/bin/python3 -m tests.suite.leftovers compare build/leftovers-before.txt

echo
echo "All tests passed."

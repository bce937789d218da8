#!/usr/bin/env bash
# The uninstall target (`cmake --build BUILD --target uninstall`) after installs from a build
# folder: it takes away every file and folder an install put in place and nothing else, and
# refuses, touching nothing, after a DESTDIR install alone or when an installed file has
# changed; a DESTDIR install after a real one leaves the real one's record.
#
# usage: uninstall_test.sh BUILD_DIR
set -uo pipefail

build=$(cd "${1:?usage: uninstall_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-uninstall-test.XXXXXX")
# Our installs overwrite what the build folder knows of the user's last install: keep it.
kept=(install_manifest.txt install_record.txt)
for f in "${kept[@]}"; do [ -f "$build/$f" ] && cp -p "$build/$f" "$work/$f"; done
cleanup() {
  for f in "${kept[@]}"; do
    if [ -f "$work/$f" ]; then cp -p "$work/$f" "$build/$f"; else rm -f "$build/$f"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}
install_to() { # prefix [DESTDIR]
  if ! DESTDIR=${2:-} cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install --prefix $1 ${2:+(DESTDIR=$2)}"
    exit 1
  fi
}
uninstall() { cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1; }
# Every path under the folders with its type and, for a file, its bytes' hash.
tree() {
  find "$@" -printf '%y %p\n' | LC_ALL=C sort | while read -r type path; do
    if [ "$type" = f ]; then echo "f $path $(sha256sum <"$path")"; else echo "$type $path"; fi
  done
}

# The prefixes, apart from this script's logs.
top=$work/top
mkdir "$top"

# A prefix that was there before, with a folder the game also installs to and a file in it.
prefix=$top/usr
mkdir -p "$prefix/share/applications"
echo "[Desktop Entry]" >"$prefix/share/applications/other.desktop"
before=$(tree "$top")
install_to "$prefix"
check "the install put the game in place" test -x "$prefix/games/pelinvort"
uninstall
status=$?
check "uninstall succeeds (status $status)" test "$status" -eq 0
check "no file or folder of the game remains; the folder and the file there before remain" \
  test "$(tree "$top")" = "$before"
[ "$(tree "$top")" = "$before" ] || diff <(echo "$before") <(tree "$top")

# A prefix the install made, in a folder it made too, installed to twice.
install_to "$top/new/prefix"
install_to "$top/new/prefix"
uninstall
status=$?
check "uninstall of a new prefix succeeds (status $status)" test "$status" -eq 0
check "the folders the install made are gone" test ! -e "$top/new"

# A staged install after a real one from the same folder: the real one is still undone, and
# the stage is left as it is.
install_to "$top/real"
install_to "$top/real" "$top/staged"
staged=$(tree "$top/staged")
uninstall
status=$?
check "uninstall after a real and a staged install succeeds (status $status)" test "$status" -eq 0
check "the real install is gone" test ! -e "$top/real"
check "the staged one is left as it was" test "$(tree "$top/staged")" = "$staged"
check "it says the stage is left" grep -q "^uninstall: the install staged in $top/staged is left" \
  "$work/uninstall.log"
[ "$status" -eq 0 ] || cat "$work/uninstall.log"
rm -rf "$top/staged"

# Refused, touching nothing: a DESTDIR install alone (its files are not where the manifest
# says), and a file that changed since it was installed.
refused() { # what, the words the refusal gives
  local what=$1 words=$2 before status
  before=$(tree "$top")
  uninstall
  status=$?
  check "$what: uninstall fails (status $status)" test "$status" -ne 0
  check "$what: it says why in one line" test "$(grep -c "^uninstall: .*$words" "$work/uninstall.log")" -eq 1
  check "$what: nothing was touched" test "$(tree "$top")" = "$before"
  [ "$status" -ne 0 ] || cat "$work/uninstall.log"
}
install_to "$top/opt" "$top/stage"
refused "after a DESTDIR install" "DESTDIR=$top/stage"
install_to "$top/opt"
echo "#!/bin/sh" >"$top/opt/games/pelinvort"
refused "after a change to an installed file" "$top/opt/games/pelinvort has changed"

[ "$failed" -eq 0 ] && echo "all passed"

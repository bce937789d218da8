#!/usr/bin/env bash
# End to end: install the game from a build folder as a user would (a plain prefix, and a
# DESTDIR staging), start the installed `pelinvort` command from an unrelated folder under
# Xvfb, and check that the menu shows, that the game runs in its picture folder, and that
# the launcher hands the game's exit status back. Also validates the desktop entry, the
# AppStream metadata and the manual page as installed.
#
# usage: install_test.sh BUILD_DIR
set -uo pipefail

# The game runs on the test harness's X server: the script runs again under it.
if [ -z "${PELINVORT_XSERVER:-}" ]; then
  root=$(cd "$(dirname "$0")/../.." && pwd)
  PYTHONPATH=$root${PYTHONPATH:+:$PYTHONPATH} exec "${PELINVORT_PYTHON:-/usr/bin/python3}" \
    -m tests.harness.xserver bash "$0" "$@"
fi

build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
app_id=io.github.pelinvort.Pelinvort
pictures=(player.jpg Alien2_0.png texturakamnya.jpg Alien3_0.png 8.png)
# Generous bounds: they only keep a broken run from hanging, a slow machine passes.
wait_seconds=60

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { # description command...
  local what=$1
  shift
  if "$@"; then pass "$what"; else
    fail "$what"
    return 1
  fi
}

for tool in cmake xdotool import convert identify desktop-file-validate appstreamcli timeout \
  groff gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-install.XXXXXX")
# Our installs overwrite what the build folder knows of the user's last install, which their
# uninstall relies on: keep it.
kept=(install_manifest.txt install_record.txt)
for f in "${kept[@]}"; do [ -f "$build/$f" ] && cp -p "$build/$f" "$work/$f"; done
cleanup() {
  for f in "${kept[@]}"; do
    if [ -f "$work/$f" ]; then cp -p "$work/$f" "$build/$f"; else rm -f "$build/$f"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/elsewhere"

# --- installing -------------------------------------------------------------------------

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install --prefix $prefix"
  exit 1
fi
staged_prefix=/opt/pelinvort-staged
stage=$work/stage
if ! DESTDIR=$stage cmake --install "$build" --prefix "$staged_prefix" >"$work/stage.log" 2>&1; then
  cat "$work/stage.log"
  echo "FAIL: DESTDIR=$stage cmake --install --prefix $staged_prefix"
  exit 1
fi
check "DESTDIR install wrote nothing outside the staging folder" test ! -e "$staged_prefix"

# Prints the value of KEY in the [Desktop Entry] group of FILE.
desktop_value() { sed -n "s/^$2=//p" "$1"; }

check_tree() { # label root final_prefix
  local label=$1 root=$2 final=$3
  local f
  check "$label: launcher is executable" test -x "$root/games/pelinvort"
  check "$label: game binary is executable" test -x "$root/libexec/pelinvort/pelinvort"
  for f in "${pictures[@]}"; do
    check "$label: picture $f" test -s "$root/share/pelinvort/$f"
  done
  local icon=$root/share/icons/hicolor/128x128/apps/pelinvort.png
  check "$label: icon is a 128x128 PNG" \
    test "$(identify -format '%m %w %h' "$icon" 2>/dev/null)" = "PNG 128 128"

  local desktop=$root/share/applications/$app_id.desktop
  local metainfo=$root/share/metainfo/$app_id.metainfo.xml
  check "$label: desktop entry validates" desktop-file-validate "$desktop"
  check "$label: desktop entry Path= is the installed picture folder" \
    test "$(desktop_value "$desktop" Path)" = "$final/share/pelinvort"
  check "$label: desktop entry runs the command by name" \
    test "$(desktop_value "$desktop" Exec)" = pelinvort
  check "$label: desktop entry uses the installed icon" \
    test "$(desktop_value "$desktop" Icon)" = pelinvort
  check "$label: desktop entry is a game" grep -qx 'Categories=.*Game;.*' "$desktop"
  check "$label: metainfo validates" appstreamcli validate --no-net "$metainfo"
  check "$label: metainfo launches this desktop entry" \
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"

  local manual=$root/share/man/man6/pelinvort.6.gz
  check "$label: manual page pelinvort(6)" test -s "$manual"
  local complaints
  complaints=$(gzip -dc "$manual" 2>&1 | groff -man -ww -z 2>&1)
  check "$label: manual page formats without warnings${complaints:+: $complaints}" \
    test -z "$complaints"
  check "$label: changelog" gzip -t "$root/share/doc/pelinvort/changelog.gz"
}
check_tree "prefix" "$prefix" "$prefix"
check_tree "DESTDIR" "$stage$staged_prefix" "$staged_prefix"

# --- running ----------------------------------------------------------------------------

# Number of pure white pixels in the title area of window $1.
title_white_pixels() {
  import -window "$1" png:- 2>/dev/null |
    convert png:- -crop 300x60+130+100 +repage -fill black +opaque white \
      -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# True once process $1 has exited (a zombie waiting to be reaped counts).
ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Starts the game with `command...` from an unrelated folder, checks the menu and where the
# game runs, then ends it with SIGTERM and checks that status 0 comes back.
check_menu_run() { # label game_dir picture_dir command...
  local label=$1 game_dir=$2 picture_dir=$3
  shift 3
  (cd "$work/elsewhere" && exec "$@") >"$work/$label.out" 2>"$work/$label.err" &
  local pid=$!

  # Wait for the window, but stop waiting once the game has given up.
  local window=
  for _ in $(seq "$wait_seconds"); do
    window=$(timeout 1 xdotool search --sync --name '^Pelinvort$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    ended "$pid" && break
  done
  if [ -z "$window" ]; then
    fail "$label: no window titled Pelinvort"
    sed 's/^/  stderr: /' "$work/$label.err"
  else
    pass "$label: window titled Pelinvort"
    check "$label: the game process is the installed binary (the launcher exec'd it)" \
      test "$(readlink "/proc/$pid/exe")" = "$(realpath "$game_dir/pelinvort")"
    check "$label: the game runs in the picture folder" \
      test "$(readlink "/proc/$pid/cwd")" = "$(realpath "$picture_dir")"
    # The first frames may not be drawn yet when the window is mapped.
    local white=0
    for _ in $(seq $((wait_seconds * 4))); do
      white=$(title_white_pixels "$window")
      [ "${white:-0}" -gt 50 ] && break
      sleep 0.25
    done
    check "$label: white title text on the menu ($white white pixels)" test "${white:-0}" -gt 50
  fi

  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq $((wait_seconds * 10))); do
    ended "$pid" && break
    sleep 0.1
  done
  if ! ended "$pid"; then
    fail "$label: the game is still running after SIGTERM"
    kill -KILL "$pid"
  fi
  local status=0
  wait "$pid" || status=$?
  check "$label: SIGTERM ends the game with status 0 through the launcher (got $status)" \
    test "$status" -eq 0 || sed 's/^/  stderr: /' "$work/$label.err" | tail -n 40
}

# The command found on PATH, by name.
check_menu_run "prefix" "$prefix/libexec/pelinvort" "$prefix/share/pelinvort" \
  env PATH="$prefix/games:$PATH" pelinvort
# A staged tree run in place, by a relative path.
check_menu_run "DESTDIR" "$stage$staged_prefix/libexec/pelinvort" \
  "$stage$staged_prefix/share/pelinvort" \
  "../stage$staged_prefix/games/pelinvort"

# A start-up failure: status 1 comes back, with the game's message naming the picture.
# Run through a symbolic link on PATH, as a packager's /usr/bin link would be.
rm "$prefix/share/pelinvort/texturakamnya.jpg"
mkdir -p "$work/bin"
ln -s "$prefix/games/pelinvort" "$work/bin/pelinvort"
status=0
(cd "$work/elsewhere" && PATH="$work/bin:$PATH" timeout "$wait_seconds" pelinvort) \
  >"$work/missing.out" 2>"$work/missing.err" || status=$?
check "missing picture: status 1 through the launcher (got $status)" test "$status" -eq 1
check "missing picture: the message names the file" grep -q texturakamnya.jpg "$work/missing.err"
sed 's/^/  stderr: /' "$work/missing.err"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

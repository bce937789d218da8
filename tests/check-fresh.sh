#!/bin/sh
# Runs the README's commands as a new user would, each in a fresh clone of this
# checkout's commit (HEAD; changes not committed are not in it), and fails when
# one of them does not work there:
#   A  scripts/web.sh build SITE: the page's folder and its zip, no warnings;
#   B  scripts/web.sh, its output to a file, the usual port taken: the address
#      it prints serves the page; its build 398 days later, in another zone,
#      locale and umask, at another path, is the same bytes as A's (else
#      diffoscope says what differs);
#   C  scripts/play.sh with no display: the game fails to start, nothing but
#      the game on standard output; then the smaller steps in that clone:
#      the play preset's install into a scratch prefix, the uninstall after it
#      (nothing left) and after a DESTDIR install (refused, nothing touched),
#      `cmake --preset release`, a build (of the rules' tests, the game and the
#      corpus replay only, for time), `ctest --preset release -L unit` runs
#      tests, a run that finds none fails, the page's tests are skipped, saying
#      why, with no page, and `tests/e2e-loop.sh -n 1` passes without it.
#   D  scripts/windows.sh build in two fresh clones at two paths: the zip, at
#      most 2.5 MB, the same bytes from both, no warnings;
#   E  the docs' other commands, where CI's time allows (DOCS_COMMANDS): each as
#      written, in one of the clones, with the status and a line it must print.
# B and C run side by side. The web and Windows libraries come from the usual
# caches.
#
# usage: tests/check-fresh.sh [SITE]
#   SITE  where A builds the page (default: a scratch folder), kept afterwards:
#         tests/run.sh runs the page's tests against it
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
site=
if [ $# -eq 1 ]; then
  mkdir -p "$1"
  site=$(cd "$1" && pwd)
elif [ $# -ne 0 ]; then
  echo "usage: $0 [SITE]" >&2
  exit 2
fi
head=$(git -C "$root" rev-parse HEAD)
# As a new user's shell: Python's output buffered when it is not a terminal.
unset PYTHONUNBUFFERED
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-fresh: changes not committed are not checked: the clones are of HEAD" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-fresh.XXXXXX")
site=${site:-$work/site-a}
holder='' server='' play=''
cleanup() {
  for group in $server $holder; do kill -s TERM -- "-$group" 2>/dev/null || true; done
  [ -z "$play" ] || kill -s TERM -- "-$play" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "check-fresh: $*"; }
fail() { echo "check-fresh: FAILED: $*" >&2; exit 1; }
# The log of a step that failed, on standard error.
show() { echo "---- $1" >&2; cat "$1" >&2; echo "---- end of $1" >&2; }
clone() {
  git -c advice.detachedHead=false clone -q "$root" "$1"
  # A detached HEAD is on no branch the clone fetched.
  git -C "$1" cat-file -e "$head^{commit}" 2>/dev/null || git -C "$1" fetch -q origin HEAD
  git -C "$1" checkout -q --detach "$head"
  [ "$(git -C "$1" rev-parse HEAD)" = "$head" ] || fail "the clone $1 is not at $head"
}
now() { date +%s; }
# A warning is a fault to see to or to silence for a reason, never noise.
no_warnings() { # log, what
  if grep -inE 'warn|remember' "$1" >"$1.warnings"; then
    show "$1" && cat "$1.warnings" >&2
    fail "$2 printed warnings (above)"
  fi
}

# A: the page's folder, as the README builds it.
t0=$(now)
clone "$work/a"
(cd "$work/a" && scripts/web.sh build "$site") >"$work/a.log" 2>&1 ||
  { show "$work/a.log"; fail "scripts/web.sh build $site in a fresh clone"; }
[ -f "$site/index.html" ] && [ -f "$site.zip" ] ||
  { show "$work/a.log"; fail "scripts/web.sh build made no $site/index.html and $site.zip"; }
no_warnings "$work/a.log" "scripts/web.sh build"
say "A: scripts/web.sh build: the page in $site, no warnings ($(($(now) - t0)) s)"

# C, in the background: play.sh, then the smaller steps.
tc=$(now)
clone "$work/c"
# shellcheck disable=SC2016 # expanded by the inner shell
setsid sh -c '
  set -u
  work=$1 c=$1/c
  step() { echo "== $*" >>"$work/c.log"; }
  cd "$c" || exit 1
  step "scripts/play.sh, no display"
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 scripts/play.sh \
    >"$work/play.out" 2>"$work/play.err"
  echo "$?" >"$work/play.status"
  # The play preset as a user installs it, the uninstall after it, and after a DESTDIR
  # install (refused: the manifest then holds paths the files are not at).
  step "cmake --preset play && cmake --build --preset play && cmake --install build/play --prefix PREFIX"
  { cmake --preset play && cmake --build --preset play --parallel "$(nproc)" &&
    cmake --install build/play --prefix "$work/prefix"; } >"$work/install.log" 2>&1
  echo "$?" >"$work/install.status"
  [ -x "$work/prefix/games/pelinvort" ] && [ -s "$work/prefix/share/man/man6/pelinvort.6.gz" ] &&
    touch "$work/installed"
  step "cmake --build build/play --target uninstall"
  cmake --build build/play --target uninstall >"$work/uninstall.log" 2>&1
  echo "$?" >"$work/uninstall.status"
  step "DESTDIR=STAGE cmake --install build/play, then the uninstall"
  DESTDIR="$work/stage" cmake --install build/play >"$work/stage.log" 2>&1 &&
    find "$work/stage" | sort >"$work/stage.before" &&
    { cmake --build build/play --target uninstall >"$work/unstage.log" 2>&1
      echo "$?" >"$work/unstage.status"; } &&
    find "$work/stage" | sort >"$work/stage.after"
  step "cmake --preset release"
  cmake --preset release >>"$work/c.log" 2>&1 || { echo configure >"$work/c.failed"; exit 1; }
  # The README builds everything; the rules tests, the game and the corpus replay are what
  # -L unit and the loop of the end-to-end tests need of it here.
  step "cmake --build --preset release --target unit_tests pelinvort corpus_replay"
  cmake --build --preset release --parallel "$(nproc)" --target unit_tests pelinvort corpus_replay \
    >>"$work/c.log" 2>&1 || { echo build >"$work/c.failed"; exit 1; }
  step "ctest --preset release -L unit"
  ctest --preset release -L unit --parallel "$(nproc)" >"$work/unit.log" 2>&1
  echo "$?" >"$work/unit.status"
  step "ctest --preset release -L no-such-label"
  ctest --preset release -L no-such-label >"$work/none.log" 2>&1
  echo "$?" >"$work/none.status"
  step "ctest --preset release -L web"
  ctest --preset release -L web --parallel "$(nproc)" >"$work/web.log" 2>&1
  echo "$?" >"$work/web.status"
  cp build/release/Testing/Temporary/LastTest.log "$work/web.tests.log"
  step "tests/e2e-loop.sh -n 1"
  tests/e2e-loop.sh -n 1 >"$work/loop.log" 2>&1
  echo "$?" >"$work/loop.status"
  touch "$work/c.done"
' check-c "$work" >/dev/null 2>&1 &
play=$!

# B: the usual port taken, so that the address is one the script chose.
t1=$(now)
clone "$work/b"
setsid /usr/bin/python3 -c '
import socket, time
# Held from when it is free: another holder may let it go meanwhile.
while True:
    try:
        s = socket.create_server(("127.0.0.1", 8480))
        break
    except OSError:
        time.sleep(0.2)
time.sleep(900)
' >/dev/null 2>&1 &
holder=$!
faked=
command -v faketime >/dev/null 2>&1 && faked="faketime -f +398d"
# shellcheck disable=SC2086 # faked is a command and its options
(cd "$work/b" && umask 0002 && TZ=Pacific/Kiritimati LC_ALL=et_EE.UTF-8 \
  exec setsid $faked scripts/web.sh) >"$work/b.log" 2>&1 &
server=$!
deadline=$(($(now) + 600))
built=
url=
while [ -z "$url" ]; do
  kill -0 "$server" 2>/dev/null || { show "$work/b.log"; fail "scripts/web.sh stopped before serving"; }
  if [ -z "$built" ] && grep -q 'zipped as' "$work/b.log"; then
    built=$(now)
  fi
  url=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/' "$work/b.log" | head -n 1 || true)
  [ -n "$url" ] && break
  # Once the folder is built, the address comes at once or not at all.
  if [ -n "$built" ] && [ $(($(now) - built)) -gt 20 ]; then
    show "$work/b.log"
    fail "scripts/web.sh, its output to a file, printed no address within 20 s of building"
  fi
  [ "$(now)" -lt "$deadline" ] || { show "$work/b.log"; fail "scripts/web.sh: no address in 600 s"; }
  sleep 0.2
done
# What the address serves is the page the clone built, and the bytes of A's.
/usr/bin/python3 - "$url" "$work/b/build/web/site" "$site" <<'EOF' || { show "$work/b.log"; fail "the page at $url"; }
import os, sys, urllib.request

url, served, built = sys.argv[1:]
for name in ("", "page.js", "pelinvort.js", "pelinvort.wasm", "pelinvort-data.js", "pelinvort.data"):
    with urllib.request.urlopen(url + name, timeout=30) as r:
        got = r.read()
    want = open(os.path.join(served, name or "index.html"), "rb").read()
    if got != want:
        sys.exit(f"{url}{name}: {len(got)} bytes, not the {len(want)} of {served}/{name}")
print(f"check-fresh: B: {url} serves the page")
EOF
kill -s TERM -- "-$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
server=
no_warnings "$work/b.log" "scripts/web.sh"
say "B: scripts/web.sh printed $url and served the page ($(($(now) - t1)) s)"

# PELINVORT_WEB_PORT naming a port that is taken: refused before anything is built, the
# folder served above left as it was.
before=$(cd "$work/b" && find build/web -printf '%p %s %T@\n' | LC_ALL=C sort | cksum)
/usr/bin/python3 - "$work/b" <<'EOF' || fail "scripts/web.sh with a taken PELINVORT_WEB_PORT"
import os, socket, subprocess, sys, time

with socket.create_server(("127.0.0.1", 0)) as taken:
    port = str(taken.getsockname()[1])
    t0 = time.monotonic()
    done = subprocess.run(
        ["scripts/web.sh"], cwd=sys.argv[1], env=dict(os.environ, PELINVORT_WEB_PORT=port),
        capture_output=True, text=True, timeout=120,
    )
said = done.stderr.strip().splitlines()
if done.returncode == 0 or not said or "nothing built" not in said[-1] or done.stdout:
    sys.exit(f"status {done.returncode}, out {done.stdout!r}, err {done.stderr!r}")
print(f"check-fresh: B: a taken port refused in {time.monotonic() - t0:.1f} s: {said[-1]}")
EOF
[ "$(cd "$work/b" && find build/web -printf '%p %s %T@\n' | LC_ALL=C sort | cksum)" = "$before" ] ||
  fail "scripts/web.sh with a taken PELINVORT_WEB_PORT changed build/web"

# Two clones, two paths, two times: the same bytes.
if ! diff -r "$site" "$work/b/build/web/site" >/dev/null || ! cmp -s "$site.zip" "$work/b/build/web/site.zip"; then
  echo "check-fresh: the page's folder differs between two builds:" >&2
  /usr/bin/python3 - "$site" "$work/b/build/web/site" <<'EOF' >&2 || true
import difflib, os, shutil, subprocess, sys, zipfile

a, b = sys.argv[1:]


def files(top):
    return {os.path.relpath(os.path.join(d, n), top) for d, _, ns in os.walk(top) for n in ns}


def show(name, x, y):
    try:
        lines = [open(p, encoding="utf-8").read().splitlines() for p in (x, y)]
    except UnicodeDecodeError:
        if shutil.which("diffoscope"):
            subprocess.run(["diffoscope", "--text", "-", x, y])
        else:
            print(f"{name}: {os.path.getsize(x)} against {os.path.getsize(y)} bytes")
        return
    for line in difflib.unified_diff(*lines, x, y, lineterm=""):
        print(line)


for name in sorted(files(a) ^ files(b)):
    print(f"only in {a if name in files(a) else b}: {name}")
for name in sorted(files(a) & files(b)):
    x, y = os.path.join(a, name), os.path.join(b, name)
    if open(x, "rb").read() != open(y, "rb").read():
        show(name, x, y)
# The zips' entries: names, times, modes, contents.
entries = [
    [str((i.filename, i.date_time, oct(i.external_attr >> 16), i.CRC)) for i in z.infolist()]
    for z in (zipfile.ZipFile(a + ".zip"), zipfile.ZipFile(b + ".zip"))
]
for line in difflib.unified_diff(*entries, a + ".zip", b + ".zip", lineterm=""):
    print(line)
EOF
  fail "the page is not reproducible ($site against $work/b/build/web/site)"
fi
say "B: its folder and zip are the bytes of A's"

# C's results.
while [ ! -f "$work/c.done" ] && [ ! -f "$work/c.failed" ]; do
  kill -0 "$play" 2>/dev/null || break
  [ "$(now)" -lt "$deadline" ] || fail "the play.sh steps did not end in time"
  sleep 0.5
done
play=
[ ! -f "$work/c.failed" ] || { show "$work/c.log"; fail "after scripts/play.sh: $(cat "$work/c.failed") of the release preset"; }
[ -f "$work/c.done" ] || { show "$work/c.log"; fail "the play.sh steps stopped"; }
status=$(cat "$work/play.status")
if [ -s "$work/play.out" ]; then
  show "$work/play.out"
  fail "scripts/play.sh printed on standard output before the game ran (above)"
fi
grep -q 'Built target pelinvort' "$work/play.err" && [ "$status" -eq 1 ] &&
  tail -n 1 "$work/play.err" | grep -q '^pelinvort: ' ||
  { show "$work/play.err"; fail "scripts/play.sh did not build the game and start it (status $status)"; }
say "C: scripts/play.sh built the game, its output on standard error; with no display: $(tail -n 1 "$work/play.err")"
[ "$(cat "$work/unit.status")" -eq 0 ] && grep -qE ' 0 tests failed out of [1-9]' "$work/unit.log" ||
  { show "$work/unit.log"; fail "ctest --preset release -L unit after scripts/play.sh"; }
say "C: after scripts/play.sh, ctest --preset release -L unit: $(grep -E 'tests passed' "$work/unit.log")"
[ "$(cat "$work/none.status")" -ne 0 ] ||
  { show "$work/none.log"; fail "ctest --preset release found no tests and passed"; }
say "C: a ctest run that finds no tests fails"
skipped=$(grep -cE 'Test +#[0-9]+: e2e_web_.*Skipped' "$work/web.log" || true)
[ "$(cat "$work/web.status")" -eq 0 ] && [ "$skipped" -gt 0 ] &&
  ! grep -qE 'Test +#[0-9]+: e2e_web_.* (Passed|Failed)' "$work/web.log" &&
  grep -q '^skipped: no page built in .*scripts/web.sh build' "$work/web.tests.log" ||
  { show "$work/web.log"; fail "ctest --preset release -L web with no page: not skipped, saying why"; }
say "C: with no page, ctest --preset release -L web skips its $skipped tests, saying why"
[ "$(cat "$work/install.status")" -eq 0 ] && [ -f "$work/installed" ] ||
  { show "$work/install.log"; fail "the play preset's install into $work/prefix"; }
[ "$(cat "$work/uninstall.status")" -eq 0 ] && [ ! -e "$work/prefix" ] ||
  { show "$work/uninstall.log"; fail "cmake --build build/play --target uninstall left $work/prefix"; }
say "C: the play preset installs; the uninstall after it: $(grep '^uninstall: ' "$work/uninstall.log")"
[ -f "$work/stage.after" ] && [ "$(cat "$work/unstage.status")" -ne 0 ] &&
  cmp -s "$work/stage.before" "$work/stage.after" &&
  [ "$(grep -c '^uninstall: .*DESTDIR' "$work/unstage.log")" -eq 1 ] ||
  { show "$work/unstage.log"; fail "the uninstall after a DESTDIR install: not refused, or it touched files"; }
say "C: the uninstall after a DESTDIR install is refused: $(grep '^uninstall: ' "$work/unstage.log")"
[ "$(cat "$work/loop.status")" -eq 0 ] ||
  { show "$work/loop.log"; fail "tests/e2e-loop.sh -n 1 with no page"; }
say "C: with no page, tests/e2e-loop.sh -n 1: $(grep '^run 1: ' "$work/loop.log")"

# D: the Windows download, twice.
for d in d1 d2; do
  clone "$work/$d"
  (cd "$work/$d" && scripts/windows.sh build "$work/$d/out/pelinvort") >"$work/$d.log" 2>&1 ||
    { show "$work/$d.log"; fail "scripts/windows.sh build in a fresh clone"; }
  no_warnings "$work/$d.log" "scripts/windows.sh build"
done
zip_bytes=$(stat -c %s "$work/d1/out/pelinvort.zip")
[ "$zip_bytes" -le 2621440 ] || fail "the Windows zip is $zip_bytes bytes, more than 2.5 MB"
cmp -s "$work/d1/out/pelinvort.zip" "$work/d2/out/pelinvort.zip" ||
  fail "the Windows zip is not the same bytes from two clones"
say "D: scripts/windows.sh build: $zip_bytes bytes zipped, the same from two clones"

# E: the docs' other commands, as written, in the clone the table names (c: the release
# preset built; d1: the Windows folder built), each within its time: the status it must
# end with (124: still running when its time ran out, as a game does) and a line of its
# output it must print (an extended regular expression; empty: any).
# clone|seconds|status|output|command
DOCS_COMMANDS="c|120|0|PASSED|PELINVORT_SEED=17 build/release/tests/unit/unit_tests --gtest_filter='RandomPlay*'
c|300|0|^OK|/usr/bin/python3 -m tests.e2e.test_moves build/release/pelinvort assets
c|300|0|100% tests passed|ctest --preset release -L docs
c|60|0|figures|/usr/bin/python3 -m bench.web --help
c|60|0|minutes|/usr/bin/python3 -m bench.commands --help
d1|180|124||xvfb-run -a timeout 60 scripts/windows.sh play out/pelinvort
d1|60|0|removed Wine's prefix|scripts/windows.sh end"
echo "$DOCS_COMMANDS" | while IFS='|' read -r in seconds status output command; do
  t2=$(now)
  log=$work/docs-$(echo "$command" | cksum | cut -d' ' -f1).log
  got=0
  (cd "$work/$in" && timeout "$((seconds + 30))" sh -c "$command") >"$log" 2>&1 </dev/null || got=$?
  [ "$got" -eq "$status" ] || { show "$log"; fail "E: $command: status $got, not $status"; }
  [ -z "$output" ] || grep -qE "$output" "$log" ||
    { show "$log"; fail "E: $command: no line matching $output"; }
  say "E: $command: status $got as it should ($(($(now) - t2)) s)"
done
[ ! -e "$work/d1/build/wine-play" ] || fail "E: scripts/windows.sh end left build/wine-play"
say "all passed in $(($(now) - t0)) s (C from $((tc - t0)) s on)"

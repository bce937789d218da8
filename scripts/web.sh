#!/bin/sh
# The game as a web page: installs what is missing, builds the page's folder
# and serves it on 127.0.0.1, printing the address to open.
#
# usage: scripts/web.sh               build into build/web/site and serve it
#        scripts/web.sh build DIR     only build the folder into DIR (and DIR.zip)
#
# PELINVORT_WEB_PORT sets the port, which must then be free (default 8480, or
# any free one if that is taken).
# The folder and its zip are the same bytes from any clone, at any path and time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 [build DIR]" >&2; exit 2; }
mode=serve
site=$root/build/web/site
if [ "${1:-}" = "build" ]; then
  [ $# -eq 2 ] && [ -n "$2" ] || usage
  mode=build
  # DIR as the caller named it, from where the caller is.
  mkdir -p "$2"
  site=$(cd "$2" && pwd)
elif [ $# -ne 0 ]; then
  usage
fi
cd "$root"
# The folder is made anew: refuse to empty one that holds anything but a page.
if [ -n "$(ls -A "$site" 2>/dev/null)" ] && [ ! -f "$site/index.html" ]; then
  echo "web: $site holds files and no page; name an empty or a new folder" >&2
  exit 2
fi
case "$root/" in
  "${site%/}"/*) echo "web: $site holds the source tree; name another folder" >&2; exit 2 ;;
esac

# A port asked for that is taken is refused now, before the build replaces the
# folder that the port's own server may be serving.
if [ "$mode" = serve ] && [ -n "${PELINVORT_WEB_PORT:-}" ] && [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 -c '
import socket, sys
try:
    port = int(sys.argv[1])
    with socket.create_server(("127.0.0.1", port)):
        pass
except ValueError:
    sys.exit(f"web: PELINVORT_WEB_PORT={sys.argv[1]} is not a port; nothing built")
except OSError as e:
    sys.exit(f"web: cannot serve on 127.0.0.1:{port} ({e.strerror}); "
             "PELINVORT_WEB_PORT names another port; nothing built")
' "$PELINVORT_WEB_PORT" || exit 1
fi

scripts/lib/install-deps.sh web
. "$root/scripts/lib/web-env.sh"
prefix=$(scripts/lib/web-deps.sh)

echo "web: building the game"
build=$root/build/web
mkdir -p "$build"
# CMake's cache keeps the libraries' paths it found: a build folder made on
# another build of them starts anew.
if ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$build/CMakeCache.txt" 2>/dev/null; then
  rm -f "$build/CMakeCache.txt"
fi
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=MinSizeRel -DPELINVORT_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)"

echo "web: the page's folder in $site"
rm -rf "$site"
mkdir -p "$site/licences"
cp shell/web/index.html shell/web/page.css shell/web/page.js shell/web/page-check.js \
  "$build/pelinvort.js" "$build/pelinvort.wasm" "$site/"
cp assets/pelinvort.png "$site/"
# The working directory the game reads: the five pictures and the stand-in
# face, cut to the characters a text can hold (printable ASCII). FFTM is
# FontForge's record of when it saved the face: nothing a page reads.
data=$build/data
rm -rf "$data"
mkdir -p "$data"
for picture in player.jpg Alien2_0.png texturakamnya.jpg Alien3_0.png 8.png; do
  cp "assets/$picture" "$data/"
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
pyftsubset "$font" --unicodes=U+0020-007E --drop-tables+=FFTM \
  --output-file="$data/DejaVuSansCondensed-Bold.ttf"
scripts/lib/web-pack.sh "$data" "$site"
# The page's own lines in the game's face, cut to the characters its files
# hold: printable ASCII and the few others they use (…, ·, ’).
others=$(cat shell/web/index.html shell/web/page.js shell/web/page-check.js |
  /usr/bin/python3 -c 'import sys; print("".join(sorted({c for c in sys.stdin.read() if ord(c) > 126})))')
pyftsubset "$font" --unicodes=U+0020-007E --text="$others" --drop-tables+=FFTM \
  --flavor=woff2 --output-file="$site/page.woff2"

# What the page bundles, and under which terms.
cp "$prefix"/licences/* "$site/licences/"
cp /usr/share/doc/fonts-dejavu-core/copyright "$site/licences/DejaVu.txt"
cp debian/copyright "$site/licences/pelinvort.txt"

# --- Offline: the service worker's list made again, now that every file of
# the page is in the folder (web-offline.sh).
scripts/lib/web-offline.sh "$site"

# The zip's entries in the order of their names, with one time and one mode,
# index.html at its top: a host that takes a zip serves its top as the page.
(cd "$site" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
  /usr/bin/python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.stdin.read().splitlines():
        info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        with open(name, "rb") as f:
            z.writestr(info, f.read())
' "$site.zip")
echo "web: $(du -sh "$site" | cut -f1) in $site, zipped as $site.zip"

[ "$mode" = serve ] || exit 0
# The address is printed once the server listens, and at once whatever the
# output is (a pipe, a file): the server's own line would wait in a buffer.
exec /usr/bin/python3 -c '
import functools, http.server, os, sys

site, port, chosen = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    if chosen:
        sys.exit(f"web: cannot serve on 127.0.0.1:{port} ({e.strerror}); "
                 "PELINVORT_WEB_PORT names another port")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(f"web: open http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(130)
' "$site" "${PELINVORT_WEB_PORT:-8480}" "$([ -n "${PELINVORT_WEB_PORT:-}" ] && echo 1 || echo 0)"

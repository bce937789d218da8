#!/bin/sh
# The game as a web page: installs what is missing, builds the page's folder
# and serves it on 127.0.0.1, printing the address to open.
#
# usage: scripts/web.sh               build into build/web/site and serve it
#        scripts/web.sh build DIR     only build the folder into DIR (and DIR.zip)
#
# PELINVORT_WEB_PORT sets the port (default 8480, or any free one if that is taken).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=serve
site=$root/build/web/site
if [ "${1:-}" = "build" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 [build DIR]" >&2; exit 2; }
  mode=build
  mkdir -p "$2"
  site=$(cd "$2" && pwd)
elif [ $# -ne 0 ]; then
  echo "usage: $0 [build DIR]" >&2
  exit 2
fi

scripts/install-deps.sh web
. "$root/scripts/web-env.sh"
prefix=$(scripts/web-deps.sh)

echo "web: building the game"
build=$root/build/web
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=MinSizeRel -DPELINVORT_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)"

echo "web: the page's folder in $site"
rm -rf "$site"
mkdir -p "$site/licences"
cp shell/web/index.html shell/web/page.js "$build/pelinvort.js" "$build/pelinvort.wasm" "$site/"
cp assets/pelinvort.png "$site/"
# The working directory the game reads: the five pictures and the stand-in
# face, cut to the characters a text can hold (printable ASCII).
data=$build/data
rm -rf "$data"
mkdir -p "$data"
for picture in player.jpg Alien2_0.png texturakamnya.jpg Alien3_0.png 8.png; do
  cp "assets/$picture" "$data/"
done
font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
pyftsubset "$font" --unicodes=U+0020-007E --output-file="$data/DejaVuSansCondensed-Bold.ttf"
scripts/web-pack.sh "$data" "$site"

# What the page bundles, and under which terms.
cp "$prefix"/licences/* "$site/licences/"
cp /usr/share/doc/fonts-dejavu-core/copyright "$site/licences/DejaVu.txt"
cp debian/copyright "$site/licences/pelinvort.txt"

(cd "$site" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
  TZ=UTC /usr/bin/python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.stdin.read().split():
        info = zipfile.ZipInfo("pelinvort/" + name, (1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as f:
            z.writestr(info, f.read())
' "$site.zip")
echo "web: $(du -sh "$site" | cut -f1) in $site, zipped as $site.zip"

[ "$mode" = serve ] || exit 0
port=${PELINVORT_WEB_PORT:-8480}
if ! /usr/bin/python3 -c 'import socket,sys; socket.create_server(("127.0.0.1", int(sys.argv[1])))' \
  "$port" 2>/dev/null; then
  port=0
fi
echo "web: serving the page; open the address below, Ctrl-C stops"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"

#!/bin/sh
# The game for 64-bit Windows, cross-built here: installs what is missing,
# builds the libraries from Debian's sources (cached) and the game with
# mingw-w64, and makes the folder a player unzips and its zip.
#
# usage: scripts/windows.sh build DIR   make DIR (the game, its pictures, its
#                                       face, the licences, README.txt) and DIR.zip
#        scripts/windows.sh play DIR    play DIR's game under Wine, from DIR (it
#                                       reads its pictures from the folder it runs in)
#        scripts/windows.sh end         remove the Wine prefix play made
#
# DIR and DIR.zip are the same bytes from any clone, at any path and time.
# play's Wine prefix is PELINVORT_WINEPREFIX, by default build/wine-play: made on
# first use (some 700 MB), kept for the next game; play says where it is and
# its size when the game ends.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 build DIR | play DIR | end" >&2; exit 2; }
prefix=${PELINVORT_WINEPREFIX:-$root/build/wine-play}
case "${1:-}" in
  play)
    [ $# -eq 2 ] && [ -f "$2/pelinvort.exe" ] ||
      { echo "windows: play DIR: DIR holds pelinvort.exe (scripts/windows.sh build DIR makes it)" >&2; exit 2; }
    mkdir -p "$(dirname "$prefix")"
    status=0
    (cd "$2" && PELINVORT_WINEPREFIX=$prefix "$root/scripts/lib/wine.sh" ./pelinvort.exe) || status=$?
    echo "windows: Wine's prefix is $prefix ($(du -sh "$prefix" 2>/dev/null | cut -f1)); $0 end removes it" >&2
    exit "$status"
    ;;
  end)
    [ $# -eq 1 ] || usage
    PELINVORT_WINEPREFIX=$prefix "$root/scripts/lib/wine.sh" --end
    echo "windows: removed Wine's prefix $prefix" >&2
    exit 0
    ;;
esac
[ $# -eq 2 ] && [ "$1" = "build" ] && [ -n "$2" ] || usage
# DIR as the caller named it, from where the caller is.
mkdir -p "$2"
out=$(cd "$2" && pwd)
cd "$root"
# The folder is made anew: refuse to empty one that holds anything but the game.
if [ -n "$(ls -A "$out" 2>/dev/null)" ] && [ ! -f "$out/pelinvort.exe" ]; then
  echo "windows: $out holds files and no game; name an empty or a new folder" >&2
  exit 2
fi
case "$root/" in
  "${out%/}"/*) echo "windows: $out holds the source tree; name another folder" >&2; exit 2 ;;
esac

scripts/lib/install-deps.sh windows
PELINVORT_WINDOWS_PREFIX=$(scripts/lib/windows-deps.sh)
export PELINVORT_WINDOWS_PREFIX

echo "windows: building the game"
build=$root/build/windows
mkdir -p "$root/build"
# A build folder that another generator made is made anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake --preset windows >"$root/build/windows-configure.log" 2>&1 ||
  { cat "$root/build/windows-configure.log" >&2; exit 1; }
cmake --build --preset windows --target pelinvort --parallel "$(nproc)"

echo "windows: the game's folder in $out"
rm -rf "$out"
mkdir -p "$out/licences"
cp "$build/pelinvort.exe" "$out/"
# The game reads its pictures from the folder it is started in: a double
# click starts it in its own.
for picture in player.jpg Alien2_0.png texturakamnya.jpg Alien3_0.png 8.png; do
  cp "assets/$picture" "$out/"
done
# The stand-in face where Windows has no Impact, cut to the characters a
# text can hold (printable ASCII); FFTM is FontForge's record of when it
# saved the face.
pyftsubset /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf \
  --unicodes=U+0020-007E --drop-tables+=FFTM --output-file="$out/DejaVuSansCondensed-Bold.ttf"
cp "$PELINVORT_WINDOWS_PREFIX"/licences/* "$out/licences/"
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/licences/DejaVu.txt"
cp debian/copyright "$out/licences/pelinvort.txt"
# The compiler's runtime linked into the game: GCC's (with its exception)
# and mingw-w64's.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$out/licences/gcc-mingw-w64.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$out/licences/mingw-w64.txt"
cat >"$out/README.txt" <<'TEXT'
Pelinvort for Windows
=====================

Double-click pelinvort.exe. Keep the files of this folder together: the game
reads its five pictures and its face from the folder it is started in.

Space starts the game (and after a lost game, resumes the board).
D, A, W and S move right, left, up and down: dig through the blocks, push
the stones, keep off the viruses. Three crystals win. Close the window
(or press Alt+F4) to stop.

Windows may warn that the program is from an unknown publisher: it is not
signed. Started from a console, the game prints its move count there, one
line a frame; `pelinvort.exe > moves.txt` writes it to a file.

If it says it cannot start, a file it needs is not where it looks: unzip the
whole pelinvort folder, then start pelinvort.exe from that folder.

The licences of the game and of what it is built with are in licences\.
Portions of this software are copyright © The FreeType Project
(www.freetype.org). All rights reserved.
TEXT
# Windows' own line ends, and UTF-8's mark, for Notepad: without it an older
# one reads the text in the system's code page and shows "©" as two letters.
sed -i -e 's/$/\r/' -e '1s/^/\xef\xbb\xbf/' "$out/README.txt"

# The zip's entries in the order of their names, with one mode, dated when
# the commit they are built from was made (what Explorer shows once they are
# unzipped): the same in any clone. SOURCE_DATE_EPOCH, if set, has the last word.
when=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
(cd "$out" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
  /usr/bin/python3 -c '
import sys, time, zipfile
# A zip keeps local times, to two seconds, from 1980 on: UTC, as git has it.
when = time.gmtime(max(int(sys.argv[2]), 315532800))[:6]
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.stdin.read().splitlines():
        info = zipfile.ZipInfo("pelinvort/" + name, when)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        with open(name, "rb") as f:
            z.writestr(info, f.read())
' "$out.zip" "$when")
echo "windows: $(du -sh "$out" | cut -f1) in $out, zipped as $out.zip ($(du -h "$out.zip" | cut -f1))"

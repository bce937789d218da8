#!/bin/sh
# Builds the Debian package from a fresh release build and shows what it holds.
#
# usage: scripts/package.sh [BUILD_DIR]     (default: build/package)
#   PELINVORT_APT_CHECK=1 also installs the package with apt-get, checks that its files
#   arrived and removes it again (needs root; changes the machine).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DPELINVORT_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/pelinvort_*.deb
(cd "$build" && cpack -G DEB)

set -- "$build"/pelinvort_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "package.sh: expected one pelinvort_*.deb in $build" >&2
  exit 1
fi
deb=$1
echo "== $deb"
dpkg-deb -I "$deb"
echo "== contents"
dpkg-deb -c "$deb"

# What a player's machine needs for the game to start.
status=0
depends=$(dpkg-deb -f "$deb" Depends)
for need in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core fonts-dejavu-extra; do
  case ", $depends," in
    *", $need,"* | *", $need "*) ;;
    *) echo "package.sh: Depends lacks $need" >&2; status=1 ;;
  esac
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || { echo "package.sh: Section is not games" >&2; status=1; }
for path in ./usr/games/pelinvort ./usr/libexec/pelinvort/pelinvort \
  ./usr/share/pelinvort/player.jpg ./usr/share/pelinvort/Alien2_0.png \
  ./usr/share/pelinvort/texturakamnya.jpg ./usr/share/pelinvort/Alien3_0.png \
  ./usr/share/pelinvort/8.png ./usr/share/applications/io.github.pelinvort.Pelinvort.desktop \
  ./usr/share/metainfo/io.github.pelinvort.Pelinvort.metainfo.xml \
  ./usr/share/icons/hicolor/128x128/apps/pelinvort.png ./usr/share/man/man6/pelinvort.6.gz \
  ./usr/share/doc/pelinvort/changelog.gz ./usr/share/doc/pelinvort/copyright; do
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -qxF "$path" ||
    { echo "package.sh: the package lacks $path" >&2; status=1; }
done
desktop=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/applications/io.github.pelinvort.Pelinvort.desktop)
echo "$desktop" | grep -qx 'Path=/usr/share/pelinvort' ||
  { echo "package.sh: the desktop entry's Path= is not /usr/share/pelinvort" >&2; status=1; }

if [ "${PELINVORT_APT_CHECK:-0}" = 1 ]; then
  apt-get install -y "$(realpath "$deb")"
  for f in /usr/games/pelinvort /usr/libexec/pelinvort/pelinvort /usr/share/pelinvort/8.png; do
    [ -e "$f" ] || { echo "package.sh: $f missing after apt-get install" >&2; status=1; }
  done
  apt-get remove -y pelinvort
  [ ! -e /usr/games/pelinvort ] || { echo "package.sh: still installed after remove" >&2; status=1; }
fi

[ "$status" -eq 0 ] && echo "package.sh: $deb is complete"
exit "$status"

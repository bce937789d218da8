#!/bin/sh
# Builds the Debian source and binary packages with dpkg-buildpackage and shows what the
# game's package holds.
#
# usage: scripts/maint/package.sh [OUT_DIR]     (default: build/package)
#   The source tree (the files git tracks and the new ones it does not ignore, as they are
#   in the working tree) is copied to OUT_DIR/pelinvort-VERSION/ and built there, since
#   dpkg-buildpackage builds inside the tree and writes the packages beside it: OUT_DIR
#   gets the .dsc, .tar.xz, .deb files, .buildinfo and .changes.
#   DEB_BUILD_OPTIONS is passed on (parallel=N is added when it names none: all CPUs).
#   PELINVORT_APT_CHECK=1 also installs the package with apt-get, checks that its files
#   arrived and removes it again (needs root; changes the machine).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/package}
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/pelinvort-$version"
rm -f "$out"/pelinvort_* "$out"/pelinvort-dbgsym_*
tree=$out/pelinvort-$version
mkdir "$tree"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files deleted in the working tree but not yet in the index are left out.
  # shellcheck disable=SC2016
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ ! -e "$f" ] || printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  (cd "$root" && tar --exclude=./build --exclude='./obj-*' -cf - .) | tar -xf - -C "$tree"
fi
# The modes git keeps (644, 755) whatever the umask of the checkout: the source package's
# bytes must not depend on it.
chmod -R u+rwX,go+rX,go-w "$tree"

case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
export DEB_BUILD_OPTIONS
(cd "$tree" && dpkg-buildpackage -us -uc)

deb=$out/pelinvort_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
for f in "$deb" "$out/pelinvort_$version.dsc" "$out/pelinvort_$version.tar.xz"; do
  [ -f "$f" ] || { echo "package.sh: dpkg-buildpackage made no $f" >&2; exit 1; }
done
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
  apt-get install -y "$deb"
  for f in /usr/games/pelinvort /usr/libexec/pelinvort/pelinvort /usr/share/pelinvort/8.png; do
    [ -e "$f" ] || { echo "package.sh: $f missing after apt-get install" >&2; status=1; }
  done
  apt-get remove -y pelinvort
  [ ! -e /usr/games/pelinvort ] || { echo "package.sh: still installed after remove" >&2; status=1; }
fi

[ "$status" -eq 0 ] && echo "package.sh: $deb is complete"
exit "$status"

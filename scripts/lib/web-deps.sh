#!/bin/sh
# Builds SDL2, SDL2_image, freetype and SDL2_ttf for the web (Emscripten) from
# Debian's own source packages, into a cache outside the clone keyed by their
# versions, and prints the prefix. A second run with the same versions finds
# it and builds nothing.
#
# usage: scripts/lib/web-deps.sh [--key]
#   --key  print the cache key only
#
# PELINVORT_WEB_CACHE sets the cache folder (default ~/.cache/pelinvort/web-deps).
# The sources come from the archive this machine already uses, checked by apt
# (debian-sources.sh says how).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tag=web-deps
. "$root/scripts/lib/debian-sources.sh"
. "$root/scripts/lib/web-env.sh"

# Debian binary package whose version names the source version built.
versions() {
  package_versions libsdl2-dev libsdl2-image-dev libfreetype-dev libsdl2-ttf-dev emscripten
}

# The versions, this script and what it changes in the sources: a change to
# any is another build.
key=$( (versions && cat "$0" "$root/scripts/lib/web-env.sh" "$root/scripts/lib/debian-sources.sh" \
  "$root/scripts/lib/web-sdl-rects.patch") |
  sha256sum | cut -c1-16)
if [ "${1:-}" = "--key" ]; then
  echo "$key"
  exit 0
fi
cache=${PELINVORT_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelinvort/web-deps}
prefix=$cache/$key
if [ -f "$prefix/done" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-web-deps.XXXXXX")
# Kept when something failed, for its logs.
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "web-deps: failed; logs in $work" >&2; fi' EXIT

# Each source package at the version of its binary package here.
versions | grep -v '^emscripten=' | fetch_sources

# Installed where it stays (the libraries' CMake files may name it); "done"
# comes last, so an interrupted build is built again.
staging=$prefix
rm -rf "$staging"
mkdir -p "$staging/licences"
configure() { # source folder, build folder, options...
  from=$1 into=$2
  shift 2
  emcmake cmake -S "$from" -B "$into" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_PREFIX_PATH="$staging" \
    -DCMAKE_FIND_ROOT_PATH="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >"$into.log" 2>&1 ||
    { cat "$into.log" >&2; exit 1; }
}

say "building SDL2"
sdl=$(unpacked libsdl2)
# The page's canvas gets only what changed (see the patch).
patch -s -d "$sdl" -p1 <"$root/scripts/lib/web-sdl-rects.patch"
# Only what the game uses: video and events, drawn by the software renderer.
configure "$sdl" "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_HIDAPI=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_THREADS=OFF
build "$work/sdl2"
cp "$sdl/LICENSE.txt" "$staging/licences/SDL2.txt"

build_sdl2_image
say "building freetype"
build_freetype -DFT_DISABLE_ZLIB=ON
build_sdl2_ttf

versions >"$staging/versions"
touch "$staging/done"
say "built into $prefix"
echo "$prefix"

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
    -DCMAKE_C_FLAGS_MINSIZEREL="-Oz -DNDEBUG -flto" \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_PREFIX_PATH="$staging" \
    -DCMAKE_FIND_ROOT_PATH="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >"$into.log" 2>&1 ||
    { cat "$into.log" >&2; exit 1; }
}

say "building SDL2"
sdl=$(unpacked libsdl2)
# The page's canvas gets only what changed (see the patch).
patch -s -d "$sdl" -p1 <"$root/scripts/lib/web-sdl-rects.patch"
# Only what the game uses: video and events, drawn by the software renderer
# in the page's own video driver, with no YUV textures.
configure "$sdl" "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_LOADSO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
  -DSDL_HIDAPI=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_THREADS=OFF \
  -DCMAKE_C_FLAGS=-DSDL_HAVE_YUV=0
build "$work/sdl2"
cp "$sdl/LICENSE.txt" "$staging/licences/SDL2.txt"

build_sdl2_image
say "building freetype (TrueType alone)"
freetype=$(unpacked freetype)
# The modules a TrueType face needs, hinted by its own instructions and drawn
# anti-aliased; no other face format, renderer or auto-hinter.
cat >"$freetype/include/freetype/config/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
EOF
# And none of what only other fonts or containers use: compressed, WOFF and
# Mac files, glyph names, variations, colour and SVG glyphs, BDF properties.
for option in FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_MAC_FONTS \
  FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL \
  FT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_SVG \
  TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF \
  TT_CONFIG_OPTION_COLOR_LAYERS; do
  grep -q "^#define $option\$" "$freetype/include/freetype/config/ftoption.h" ||
    { say "freetype's ftoption.h has no $option"; exit 1; }
  sed -i "s|^#define $option\$|/* & */|" "$freetype/include/freetype/config/ftoption.h"
done
build_freetype -DFT_DISABLE_ZLIB=ON
build_sdl2_ttf

versions >"$staging/versions"
touch "$staging/done"
say "built into $prefix"
echo "$prefix"

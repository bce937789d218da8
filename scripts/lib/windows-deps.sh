#!/bin/sh
# Builds SDL2, SDL2_image, freetype, SDL2_ttf and GoogleTest for 64-bit
# Windows (mingw-w64) from Debian's own source packages, into a cache outside
# the clone keyed by their versions, and prints the prefix. A second run with
# the same versions finds it and builds nothing.
#
# usage: scripts/lib/windows-deps.sh [--key]
#   --key  print the cache key only
#
# PELINVORT_WINDOWS_CACHE sets the cache folder (default
# ~/.cache/pelinvort/windows-deps). The sources come from the archive this
# machine already uses, checked by apt (debian-sources.sh says how).
#
# SDL2_image decodes with stb_image, as the page does: one small header in
# SDL2_image's own source instead of two more libraries to build, and a
# smaller download. Its pictures match libpng's and libjpeg-turbo's to within
# the rounding of JPEG's colour conversion.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tag=windows-deps
. "$root/scripts/lib/debian-sources.sh"
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake

# Debian binary package whose version names the source version built, then
# the compiler and the zlib freetype links: read once, for the key, the
# sources and the record the prefix keeps.
versions=$(package_versions libsdl2-dev libsdl2-image-dev libfreetype-dev libsdl2-ttf-dev \
  libgtest-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)

# The versions, this script and the toolchain: a change to any is another build.
key=$( (echo "$versions" && cat "$0" "$toolchain" "$root/scripts/lib/debian-sources.sh") |
  sha256sum | cut -c1-16)
if [ "${1:-}" = "--key" ]; then
  echo "$key"
  exit 0
fi
cache=${PELINVORT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelinvort/windows-deps}
prefix=$cache/$key
if [ -f "$prefix/done" ]; then
  echo "$prefix"
  exit 0
fi
for tool in "$triple-gcc-posix" "$triple-g++-posix" cmake ninja dpkg-source; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "windows-deps: $tool is missing (scripts/lib/install-deps.sh windows)" >&2
    exit 1
  }
done
[ -f "/usr/$triple/lib/libz.a" ] || {
  echo "windows-deps: /usr/$triple/lib/libz.a is missing (Debian: libz-mingw-w64-dev)" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-windows-deps.XXXXXX")
# Kept when something failed, for its logs, once the libraries built beside
# have stopped writing there.
trap 'status=$?; wait; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "windows-deps: failed; logs in $work" >&2; fi' EXIT

# Each source package at the version of its binary package here.
echo "$versions" | grep -v -e '^g++-mingw' -e '^libz-mingw' | fetch_sources

# Installed where it stays (the libraries' CMake files name it); "done" comes
# last, so an interrupted build is built again. The build folders are left
# out of the objects, so that the game built on them names no path of this
# machine.
staging=$prefix
rm -rf "$staging"
mkdir -p "$staging/licences"
flags="-ffile-prefix-map=$work=. -ffile-prefix-map=$staging=."
configure() { # source folder, build folder, options...
  from=$1 into=$2
  shift 2
  cmake -G Ninja -S "$from" -B "$into" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_PREFIX_PATH="$staging" \
    -DCMAKE_FIND_ROOT_PATH="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >"$into.log" 2>&1 ||
    { cat "$into.log" >&2; exit 1; }
}

# freetype and GoogleTest need nothing of SDL2: they are built beside SDL2's
# configuration, which checks one thing at a time, and its build.
(
  say "building freetype and GoogleTest beside SDL2"
  # Its own copy of zlib's inflate does not build for mingw-w64: Debian's does.
  build_freetype -DFT_REQUIRE_ZLIB=ON
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$staging/licences/zlib.txt"

  # For the unit tests under Wine, which use no GoogleMock.
  gtest=$(unpacked googletest)
  configure "$gtest" "$work/gtest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  build "$work/gtest"
) &
beside=$!

say "building SDL2"
sdl=$(unpacked libsdl2)
# Only what the game uses: video and events, drawn by the software renderer.
configure "$sdl" "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
  -DSDL_HIDAPI=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_DIRECTX=OFF \
  -DSDL_RENDER_D3D=OFF -DSDL_WASAPI=OFF
build "$work/sdl2"
cp "$sdl/LICENSE.txt" "$staging/licences/SDL2.txt"

build_sdl2_image -DSDL2IMAGE_BACKEND_WIC=OFF

# SDL2_ttf needs both sides.
wait "$beside" || exit 1
build_sdl2_ttf

echo "$versions" >"$staging/versions"
touch "$staging/done"
say "built into $prefix"
echo "$prefix"

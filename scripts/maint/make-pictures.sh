#!/bin/sh
# Rebuilds the picture generator and redraws assets/ in place.
# Compiled directly so it works from a fresh clone without configuring the whole project.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/tools"
mkdir -p "$out"
# shellcheck disable=SC2046 # pkg-config prints several flags on purpose
"${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic \
  "$root/tools/make_pictures.cpp" -o "$out/make_pictures" \
  $(pkg-config --cflags --libs sdl2 SDL2_image)
"$out/make_pictures" "$root/assets"
echo "pictures written to $root/assets"

#!/bin/sh
# Regenerates the README's screenshots in docs/ by playing the real game in Xvfb.
# usage: scripts/screenshots.sh [path/to/pelinvort]   (default: build/release/pelinvort)
# Needs: xvfb, xdotool, x11-utils, imagemagick, python3.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-"$root/build/release/pelinvort"}
if [ ! -x "$binary" ]; then
  echo "no game binary at $binary; build it with: cmake --preset release && cmake --build --preset release" >&2
  exit 1
fi
exec python3 "$root/tests/e2e/screenshots.py" "$binary" "$root/assets" "$root/docs"

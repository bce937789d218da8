#!/bin/sh
# Regenerates the README's screenshots in docs/ by playing the real game in Xvfb.
# usage: scripts/screenshots.sh [path/to/pelinvort]   (default: build/release/pelinvort)
# Needs: xvfb, xdotool, python3-pil, python3-xlib.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-"$root/build/release/pelinvort"}
if [ ! -x "$binary" ]; then
  echo "no game binary at $binary; build it with: cmake --preset release && cmake --build --preset release" >&2
  exit 1
fi
cd "$root"
exec /usr/bin/python3 -m tests.e2e.screenshots "$binary" "$root/assets" "$root/docs"

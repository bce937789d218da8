#!/bin/sh
# Installs what is missing, builds the game and starts it.
#
# The game only, in build/play (the play preset: no tests, no benchmarks, so
# that the packages the game needs are enough), which leaves build/release as
# the README's smaller steps want it. Standard output is the game's: what the
# installing and building print goes to standard error.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/lib/install-deps.sh play >&2
cmake --preset play >/dev/null
cmake --build --preset play --parallel "$(nproc)" >&2
# The game reads its pictures from the folder it runs in.
cd "$root/assets"
exec "$root/build/play/pelinvort"

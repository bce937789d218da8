#!/bin/sh
# Installs what is missing, builds the game and starts it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" play
cmake -S "$root" --preset release -DBUILD_TESTING=OFF -DPELINVORT_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target pelinvort --parallel "$(nproc)"
# The game reads its pictures from the folder it runs in.
cd "$root/assets"
exec "$root/build/release/pelinvort"

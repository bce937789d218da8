#!/bin/sh
# Packs the files of FOLDER as the page's working directory, into
# SITE/pelinvort.data and SITE/pelinvort-data.js, which the page loads first.
# The tests pack their own folders (a picture missing, say) the same way.
#
# usage: scripts/web-pack.sh FOLDER SITE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 FOLDER SITE" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/web-env.sh"
site=$(cd "$2" && pwd)
packer=$(em-config EMSCRIPTEN_ROOT)/tools/file_packager.py
cd "$1"
"$EMSDK_PYTHON" "$packer" "$site/pelinvort.data" --preload .@/ --no-node \
  --js-output="$site/pelinvort-data.js" >/dev/null

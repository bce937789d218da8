#!/bin/sh
# Regenerates the README's screenshots in docs/ by playing the real game in Xvfb, and
# the page's (docs/web.png) in headless Chromium where the page is built.
# usage: scripts/maint/screenshots.sh [path/to/pelinvort [path/to/site]]
#   (defaults: build/release/pelinvort, build/web/site from scripts/web.sh build)
# Needs: xvfb, xdotool, python3-pil, python3-xlib; for the page chromium,
# chromium-driver, python3-selenium.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
binary=${1:-"$root/build/release/pelinvort"}
site=${2:-"$root/build/web/site"}
if [ ! -x "$binary" ]; then
  echo "no game binary at $binary; build it with: cmake --preset release && cmake --build --preset release" >&2
  exit 1
fi
cd "$root"
/usr/bin/python3 -m tests.e2e.screenshots "$binary" "$root/assets" "$root/docs"
if [ -f "$site/index.html" ]; then
  /usr/bin/python3 -m tests.e2e.page_screenshot "$site" "$root/docs/web.png"
else
  echo "no page at $site (scripts/web.sh build $site): docs/web.png left as it is" >&2
fi

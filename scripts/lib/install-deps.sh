#!/bin/sh
# Installs the Debian packages that are missing, and only those.
#
# usage: scripts/lib/install-deps.sh [--list] [play|web|windows|test]
#   play    what building and playing needs (the default)
#   web     what building the web page needs
#   windows what building the Windows game needs, and running it under Wine
#   test    that, and what the whole test suite, benchmarks and packaging need
#   --list  print the packages instead of installing them
set -eu
list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
play="build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra"
# Debian's Emscripten and the tools that build its libraries from Debian's sources.
web="cmake dpkg-dev emscripten binaryen nodejs fonttools fonts-dejavu-core fonts-dejavu-extra
  patch python3 python3-brotli python3-pil"
# Debian's mingw-w64 and the tools that build its libraries from Debian's
# sources; Wine, and the window manager it waits for, to run and test the game.
windows="cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev fonttools
  fonts-dejavu-core python3 python3-pil wine wine64 openbox"
test="$play $web $windows chromium chromium-driver python3-selenium libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
  xvfb xdotool imagemagick tesseract-ocr python3 desktop-file-utils appstream dpkg-dev
  file clang-format llvm lintian devscripts mandoc groff-base debhelper autopkgtest xauth
  python3-pil python3-xlib black flake8 reprotest diffoscope-minimal disorderfs faketime
  locales-all
  firefox-esr webkit2gtk-driver python3-websockets"
case "${1:-play}" in
  play) wanted=$play ;;
  web) wanted=$web ;;
  windows) wanted=$windows ;;
  test) wanted=$test ;;
  *) echo "usage: $0 [--list] [play|web|windows|test]" >&2; exit 2 ;;
esac
if [ "$list" -eq 1 ]; then
  echo $wanted
  exit 0
fi

missing=""
for package in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# The package lists are read again only when they do not have what is missing (CI reads
# them before it installs the list): one `apt-get update` a run at most.
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing || {
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

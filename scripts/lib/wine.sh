#!/bin/sh
# Runs a Windows program under Wine, quietly and without a prompt, in the
# private Wine prefix PELINVORT_WINEPREFIX names (made on first use, once,
# however many runs start together; PREFIX/.. must exist).
#
# usage: PELINVORT_WINEPREFIX=PREFIX scripts/lib/wine.sh PROGRAM.exe [ARGS...]
#        PELINVORT_WINEPREFIX=PREFIX scripts/lib/wine.sh --make  makes it only
#        PELINVORT_WINEPREFIX=PREFIX scripts/lib/wine.sh --end   stops its wineserver, removes it
# PELINVORT_WINE_DPI=N makes the prefix with the display's DPI N (96 is 100 %,
# 192 is 200 %): the programs it runs see that scale.
set -eu
prefix=${PELINVORT_WINEPREFIX:?PELINVORT_WINEPREFIX names the Wine prefix}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || { echo "wine: no wine64 (Debian: wine wine64)" >&2; exit 1; }
export WINEPREFIX="$prefix"
# No debug chatter on stderr; no offer to install Mono or Gecko.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine looks for its server beside its loader.
export PATH="/usr/lib/wine:$PATH"

if [ "${1:-}" = "--end" ]; then
  if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
  fi
  exit 0
fi

if [ ! -f "$prefix/.made" ]; then
  # The first run makes it; any other waits for that one.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    rm -rf "$prefix"
    # Made without a display: nothing of it is drawn.
    DISPLAY='' "$wine" wineboot -i >/dev/null 2>&1 || {
      echo "wine: cannot make the prefix $prefix (wineboot)" >&2
      exit 1
    }
    if [ -n "${PELINVORT_WINE_DPI:-}" ]; then
      DISPLAY='' "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$PELINVORT_WINE_DPI" /f >/dev/null 2>&1 || {
        echo "wine: cannot set the DPI of $prefix to $PELINVORT_WINE_DPI" >&2
        exit 1
      }
    fi
    wineserver -w 2>/dev/null || true
    touch "$prefix/.made"
  fi
  flock -u 9
  exec 9>&-
fi
[ "${1:-}" = "--make" ] && exit 0
exec "$wine" "$@"

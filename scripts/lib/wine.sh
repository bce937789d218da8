#!/bin/sh
# Runs a Windows program under Wine, quietly and without a prompt, in the
# private Wine prefix PELINVORT_WINEPREFIX names (made on first use, once,
# however many runs start together; PREFIX/.. must exist).
#
# Wine is given a home of its own inside the prefix (PREFIX/.home: its desktop
# menus, its links to Documents and Downloads) and one temporary folder for the
# prefix's life (its server's socket), made with the prefix and named in
# PREFIX/.tmpdir; --end removes all of it, and the prefix's lock.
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

# The prefix's home and temporary folder, the same for every run in it: Wine
# finds its server's socket through the temporary folder.
private() {
  home=$prefix/.home
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache"
  TMPDIR=$(cat "$prefix/.tmpdir")
  export TMPDIR
}

# The server stopped, then the prefix, its temporary folder and its lock gone.
end() {
  if [ -f "$prefix/.tmpdir" ]; then
    (private && wineserver -k 2>/dev/null; wineserver -w 2>/dev/null) || true
    rm -rf "$(cat "$prefix/.tmpdir")"
  elif [ -d "$prefix" ]; then
    (wineserver -k 2>/dev/null; wineserver -w 2>/dev/null) || true
  fi
  rm -rf "$prefix"
}

if [ "${1:-}" = "--end" ]; then
  end
  rm -f "$prefix.lock"
  exit 0
fi

if [ ! -f "$prefix/.made" ]; then
  # The first run makes it; any other waits for that one.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    end
    mkdir -p "$prefix/.home"
    # Short, in the system's temporary folder: a socket's path has a bound.
    mktemp -d "${TMPDIR:-/tmp}/pelinvort-wine.XXXXXX" >"$prefix/.tmpdir"
    # Made without a display: nothing of it is drawn.
    (private && DISPLAY='' "$wine" wineboot -i >/dev/null 2>&1) || {
      echo "wine: cannot make the prefix $prefix (wineboot)" >&2
      exit 1
    }
    if [ -n "${PELINVORT_WINE_DPI:-}" ]; then
      (private && DISPLAY='' "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$PELINVORT_WINE_DPI" /f >/dev/null 2>&1) || {
        echo "wine: cannot set the DPI of $prefix to $PELINVORT_WINE_DPI" >&2
        exit 1
      }
    fi
    (private && wineserver -w 2>/dev/null) || true
    touch "$prefix/.made"
  fi
  # Made: the lock is needed no more (a run that still waits on it sees the prefix made).
  rm -f "$prefix.lock"
  flock -u 9
  exec 9>&-
fi
[ "${1:-}" = "--make" ] && exit 0
private
exec "$wine" "$@"

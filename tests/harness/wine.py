"""The game built for Windows, run under Wine: a BINARY ending in `.exe` (the unzipped
download of `scripts/windows.sh build DIR`, or the build's own) selects it.

The same tests run as for the Linux game, with what Windows does its own way:
- the game is started through scripts/lib/wine.sh, in the Wine prefix
  PELINVORT_WINEPREFIX names (made on first use);
- a window manager (openbox, with no key bindings of its own) runs on each X server:
  Wine waits for one before it lets a closed window go;
- a kill is `taskkill` (which asks the program's windows to close), not SIGTERM;
- Alt+F4 is Windows' own close and ends the game as a close request does;
- what only Linux has (fontconfig, a socket, no display) is left out, each with its reason
  (`testcase.only("linux", why)`).
"""

import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE = os.path.join(ROOT, "scripts", "lib", "wine.sh")

# openbox as Wine needs it, and no more: it manages windows, binds no key (Alt+F4 must reach
# the game's window, as on Windows) and draws no menus.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard></keyboard>
  <mouse></mouse>
  <desktops><number>1</number></desktops>
</openbox_config>
"""


def is_windows(binary):
    """True for the Windows game."""
    return bool(binary) and binary.lower().endswith(".exe")


def command(binary):
    """The command that runs `binary`: itself, or under Wine."""
    return [WINE, binary] if is_windows(binary) else [binary]


def missing_tools():
    """(tool, Debian package) pairs the Windows game's tests need and do not find."""
    wanted = {"wine64": "wine64", "openbox": "openbox", "flock": "util-linux"}
    found = {t: shutil.which(t) or os.path.exists(f"/usr/lib/wine/{t}") for t in wanted}
    missing = [(t, p) for t, p in wanted.items() if not found[t]]
    if not os.environ.get("PELINVORT_WINEPREFIX"):
        missing.append(("PELINVORT_WINEPREFIX", "a folder for Wine's prefix"))
    return missing


def taskkill(binary, env):
    """Asks every window of the game's program to close, as Windows' taskkill does (no /f:
    the game gets a close request, not a kill)."""
    subprocess.run(
        [WINE, "taskkill", "/im", os.path.basename(binary)],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        timeout=30,
        check=True,
    )


def start_window_manager(display, detached):
    """openbox on `display`, started with Popen keywords `detached`; returns (process,
    its configuration file)."""
    fd, config = tempfile.mkstemp(prefix="pelinvort-openbox-", suffix=".xml")
    with os.fdopen(fd, "w") as f:
        f.write(OPENBOX_CONFIG)
    env = dict(os.environ, DISPLAY=display)
    proc = subprocess.Popen(
        ["openbox", "--sm-disable", "--config-file", config],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        **detached,
    )
    return proc, config

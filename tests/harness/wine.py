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
- in prefixes made at a higher DPI (PELINVORT_WINE_DPI) the game's window is a whole
  multiple of its size: the harness gives the tests its pixels as the game drew them
  (`game_pixels`), each square checked to be of one colour.
"""

import os
import shutil
import subprocess

from PIL import Image, ImageChops

from .picture import Picture
from .private_home import PrivateHome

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
    its home: a PrivateHome with its configuration file, whose close() removes both)."""
    # A home of its own: openbox writes its session and cache folders there.
    home = PrivateHome("openbox")
    config = os.path.join(home.root, "openbox.xml")
    with open(config, "w") as f:
        f.write(OPENBOX_CONFIG)
    env = home.env(dict(os.environ, DISPLAY=display))
    proc = subprocess.Popen(
        ["openbox", "--sm-disable", "--config-file", config],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        **detached,
    )
    return proc, home


# Windows' own DPI at 100 %.
BASE_DPI = 96
BOX_TITLE = "Pelinvort cannot start"


def dpi():
    """The DPI the Wine prefixes are made with: PELINVORT_WINE_DPI, as scripts/lib/wine.sh
    sets it in a prefix it makes (96, Windows' 100 %, by default)."""
    return int(os.environ.get("PELINVORT_WINE_DPI", BASE_DPI))


def scale(at=None):
    """How many screen pixels a game pixel is at the DPI `at` (default: `dpi()`): the
    largest whole multiple of 100 % the display's scale holds, never less than 1."""
    return max(1, (dpi() if at is None else at) // BASE_DPI)


def set_dpi(at, env):
    """Sets the DPI of the prefix `env` names (HKCU\\Control Panel\\Desktop\\LogPixels)
    and waits for its wineserver to end: Wine reads the DPI once a session, so the programs
    of the next one see it. Nothing else may run in the prefix meanwhile."""
    subprocess.run(
        [WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels"]
        + ["/t", "REG_DWORD", "/d", str(at), "/f"],
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        timeout=60,
        check=True,
    )
    prefix = env["PELINVORT_WINEPREFIX"]
    server = dict(env, WINEPREFIX=prefix, HOME=os.path.join(prefix, ".home"))
    server["PATH"] = "/usr/lib/wine:" + server.get("PATH", "")
    # The server's socket is found through the prefix's own temporary folder.
    with open(os.path.join(prefix, ".tmpdir")) as f:
        server["TMPDIR"] = f.read().strip()
    subprocess.run(["wineserver", "-w"], env=server, timeout=60, check=False)


def start_as_explorer(binary, env, **popen):
    """Starts `binary` as Explorer does on a double click: through ShellExecute (Wine's
    `start`), in its own folder, with no standard streams and no console of its own;
    `start /wait` ends with the program's status."""
    return subprocess.Popen(
        [WINE, "start", "/wait", "/unix", binary],
        cwd=os.path.dirname(binary),
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        **popen,
    )


def game_pixels(shot, times):
    """A screenshot of a window `times` times the game's size, as the game drew it: each
    square of `times` by `times` pixels one pixel. None when a square is not of one
    colour (the window was stretched, not scaled by whole pixels)."""
    if times == 1:
        return shot
    w, h = shot.width // times, shot.height // times
    if (w * times, h * times) != (shot.width, shot.height):
        return None
    small = shot.image.resize((w, h), Image.Resampling.NEAREST)
    again = small.resize((shot.width, shot.height), Image.Resampling.NEAREST)
    if ImageChops.difference(again, shot.image).getbbox() is not None:
        return None
    return Picture(small)

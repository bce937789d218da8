"""A home of its own for a program the tests start (a browser, a window manager): HOME, the
XDG folders and TMPDIR in one fresh folder, removed at the end, so that what it writes
there (profiles, caches, dconf, desktop menus, downloads) never reaches the machine's.

    with PrivateHome("chromium") as home:   # the name: for the reader only
        subprocess.run([...], env=home.env(os.environ))

A home is removed by `close()` (the `with` block's end), else when this process exits, also
on SIGTERM; a folder left by a process that was killed outright is removed by the next one
made in the same place, since its name holds the pid that made it.
"""

import atexit
import os
import re
import shutil
import signal
import tempfile

# A short name: Chromium's socket is in its TMPDIR, and a socket's path has a bound.
# pelinvort-PID-RANDOM
PREFIX = "pelinvort-"
LEFT = re.compile(re.escape(PREFIX) + r"(\d+)-\w+$")

_open = set()


class PrivateHome:
    """HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR in
    one folder of the system's temporary folder (`root`), gone after `close()`."""

    def __init__(self, name):
        _sweep()
        _on_sigterm()
        self.name = name
        self.root = tempfile.mkdtemp(prefix=f"{PREFIX}{os.getpid()}-")
        _open.add(self)
        self.home = os.path.join(self.root, "h")
        self.folders = {
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "r"),
            "TMPDIR": os.path.join(self.root, "t"),
        }
        for folder in self.folders.values():
            os.makedirs(folder, mode=0o700, exist_ok=True)

    def env(self, base=None):
        """`base` (default: this process's environment) with the home's folders set."""
        env = dict(os.environ if base is None else base)
        env.update(self.folders)
        return env

    def close(self):
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None
        _open.discard(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _close_all():
    for home in list(_open):
        home.close()


atexit.register(_close_all)


def _sweep():
    """The homes of processes that are gone (killed before they could remove them)."""
    where = tempfile.gettempdir()
    try:
        names = os.listdir(where)
    except OSError:
        return
    for name in names:
        left = LEFT.match(name)
        if left and not os.path.exists(f"/proc/{left.group(1)}"):
            shutil.rmtree(os.path.join(where, name), ignore_errors=True)


def _on_sigterm():
    # A test ended with SIGTERM (a timeout, a loop stopped) leaves through atexit as an
    # exit does, unless someone else already handles the signal.
    try:
        if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
            signal.signal(signal.SIGTERM, _terminated)
    except ValueError:
        pass  # not the main thread: left as it is


def _terminated(number, frame):
    raise SystemExit(128 + number)

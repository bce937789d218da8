"""The game as a process on an XServer: started, fed keys, its stdout lines read, closed.

    with ProcessSession(binary, assets) as game:   # XServer + work folder + Game, torn down
        game.find_window()
        game.start_game()                    # Space, then the first game-stage line
        game.play(["d", "s"])                # each key counted before the next
        shot = game.screenshot()             # a Picture
        game.request_close(); game.wait_exit()

Every wait has a deadline and counts frames through the game's stdout lines (one a
game-stage frame); nothing assumes the frame rate holds in wall time.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from . import wine
from .board import PICTURES
from .frames import WAIT_TIMEOUT, FrameLines
from .picture import board_gone, is_white
from .xserver import START_TIMEOUT, HarnessError, XServer, detached, run


# The title alone is far more than this; a blank or black window has none.
MENU_WHITE_PIXELS = 200


def xserver_for(binary, width=None, height=None):
    """An XServer (not started) as `binary` needs it: with a window manager for the
    Windows game, which Wine waits for (`wine`), else none; by default 640 × 480, times
    the Windows game's whole-pixel scale at a higher DPI (PELINVORT_WINE_DPI)."""
    if not wine.is_windows(binary):
        return XServer(width or 640, height or 480)
    times = wine.scale()
    return XServer(
        width or 640 * times, height or 480 * times, window_manager=wine.start_window_manager
    )


def make_workdir(assets_dir, missing=(), broken=()):
    """A fresh folder with the five pictures, less those `missing`, garbage in those
    `broken`."""
    work = tempfile.mkdtemp(prefix="pelinvort-e2e-")
    for name in PICTURES:
        if name in missing:
            continue
        target = os.path.join(work, name)
        if name in broken:
            with open(target, "wb") as f:
                f.write(b"this is not a picture\n" * 8)
        else:
            shutil.copyfile(os.path.join(assets_dir, name), target)
    return work


class Game(FrameLines):
    """One run of the game binary (or of `command`, e.g. the binary under valgrind) on an
    XServer, in the folder `cwd`.

    stdout is read line by line in a thread: `lines` grows as frames are reported and
    `stamps` holds time.monotonic() as each was read. Subclasses may override `start` to
    give stdout elsewhere (then `lines` stays empty)."""

    def __init__(self, binary, cwd, xserver, env=None, command=None):
        super().__init__()
        self.binary, self.cwd, self.xserver = binary, cwd, xserver
        self.command = command or wine.command(binary)
        self.env = env if env is not None else xserver.env()
        self.proc = None
        self.window = None
        self.stderr = b""
        self._threads = []

    # life

    def start(self, stderr=subprocess.PIPE):
        """Starts the process; with `stderr` a file, its standard error goes there."""
        self.proc = subprocess.Popen(
            self.command,
            cwd=self.cwd,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=stderr,
            **detached(),
        )
        self._threads = [threading.Thread(target=self._read_stdout, daemon=True)]
        if stderr == subprocess.PIPE:
            self._threads.append(threading.Thread(target=self._read_stderr, daemon=True))
        for t in self._threads:
            t.start()
        return self

    def _read_stdout(self):
        for raw in self.proc.stdout:
            self._add([raw.decode(errors="replace").rstrip("\n")], time.monotonic())
        with self._cond:
            self._cond.notify_all()

    def _reading(self):
        return any(t.is_alive() for t in self._threads[:1])

    def _read_stderr(self):
        # In pieces as they come: under Wine the services a game started can hold the pipe
        # open after it has ended, and a failure's words must still be seen.
        while data := self.proc.stderr.read1(65536):
            with self._cond:
                self.stderr += data

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=WAIT_TIMEOUT):
        """The exit status, once the process has ended and its output is read."""
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired as e:
            raise HarnessError(f"the game did not exit within {timeout}s") from e
        for t in self._threads:
            t.join(5)
        return rc

    def kill(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(5)
        self._wait_window_gone()
        for t in self._threads:
            t.join(5)
        for stream in (self.proc.stdout, self.proc.stderr) if self.proc else ():
            if stream:
                stream.close()

    def _wait_window_gone(self, timeout=10.0):
        """Waits until the window of an ended game has left the server, so that the next
        game on the same server is not taken for it (a Windows game's goes a while after
        its process)."""
        if self.window is None:
            return
        deadline = time.monotonic() + timeout
        try:
            while self.window_exists() and time.monotonic() < deadline:
                time.sleep(0.02)
        except HarnessError:
            pass  # the server itself is gone

    def terminate(self):
        """SIGTERM, which SDL turns into a quit request; for the Windows game, taskkill, which
        asks its windows to close."""
        if wine.is_windows(self.binary):
            wine.taskkill(self.binary, self.env)
        else:
            self.proc.send_signal(signal.SIGTERM)

    def request_close(self):
        self.xserver.request_close(self.window)

    # the window

    def find_window(self, timeout=START_TIMEOUT):
        """Waits for the visible window titled exactly "Pelinvort"."""
        try:
            done = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelinvort$"],
                capture_output=True,
                timeout=timeout,
                env=self.env,
            )
        except subprocess.TimeoutExpired as e:
            rc = self.proc.poll()
            raise HarnessError(
                f"no visible window named 'Pelinvort' within {timeout}s (game exit status "
                f"{rc}, stderr {self.stderr!r})"
            ) from e
        ids = done.stdout.split()
        if not ids:
            raise HarnessError(f"xdotool found no window: {done.stderr!r}")
        self.window = int(ids[0])
        return self.window

    def poll_window(self, timeout, interval=0.005):
        """The process's own mapped window, looked for every `interval` seconds (so the
        time it takes to show can be measured); None if it never shows or the process
        ends."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive():
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                env=self.env,
                stdin=subprocess.DEVNULL,
                capture_output=True,
            )
            ids = found.stdout.split()
            if found.returncode == 0 and ids:
                self.window = int(ids[0])
                return self.window
            time.sleep(interval)
        return None

    def menu_shown(self, white_pixels=MENU_WHITE_PIXELS):
        """A visible window named "Pelinvort" shows the menu's white title: the pictures
        are read by then (the window itself opens before they are, so it alone proves
        nothing). Looks once, without waiting."""
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Pelinvort$"],
            capture_output=True,
            env=self.env,
            timeout=10,
        )
        ids = found.stdout.split()
        if not ids:
            return False
        try:
            shot = self.xserver.screenshot(int(ids[0]))
        except HarnessError:
            return False  # the window went away while being captured
        return shot.count(is_white) >= white_pixels

    def window_exists(self):
        return self.xserver.window_exists(self.window)

    def _scale(self):
        # The Windows game in prefixes of a higher DPI draws each pixel as a square.
        return wine.scale() if wine.is_windows(self.binary) else 1

    def geometry(self):
        """(width, height) of the window's drawing area, in the game's pixels: a Windows
        game's window at a higher DPI is a whole multiple of its size (PELINVORT_WINE_DPI);
        a window of any other size is given as it is."""
        w, h = self.xserver.geometry(self.window)
        times = self._scale()
        return (w // times, h // times) if w % times == 0 and h % times == 0 else (w, h)

    def name(self):
        done = run(["xdotool", "getwindowname", str(self.window)], env=self.env)
        return done.stdout.decode().rstrip("\n")

    def focus(self):
        # No window manager gives focus; keys from XTEST go to the focused window. Where one
        # runs (for Wine), it is asked to activate the window, as a click would: Wine takes
        # keys only once its window is the active one.
        if self.xserver.window_manager:
            run(["xdotool", "windowactivate", "--sync", str(self.window)], env=self.env)
        else:
            run(["xdotool", "windowfocus", "--sync", str(self.window)], env=self.env)

    def screenshot(self):
        """The window's pixels as the game drew them: at a higher DPI each square of whole
        pixels one pixel, checked to be of one colour (else HarnessError)."""
        shot = self.xserver.screenshot(self.window)
        drawn = wine.game_pixels(shot, self._scale())
        if drawn is None:
            raise HarnessError(
                f"the {shot.width} x {shot.height} window is not drawn in whole squares of"
                f" {self._scale()} pixels"
            )
        return drawn

    def iconify(self):
        self.xserver.iconify(self.window)

    def restore(self):
        self.xserver.restore(self.window)

    # keys (xdotool names: d, a, w, s, x, q, Return, space, Left, ...)

    def key(self, *names):
        """Presses the keys in turn, through XTEST to the focused window."""
        run(["xdotool", "key", "--delay", "20", *names], env=self.env)

    def start_game(self):
        """Space from the menu; returns once the first game frames are printed."""
        self.press_until("space", lambda: self.line_count() > 0)
        self.wait_lines(1)

    def start_shown(self):
        """Space from the menu; returns once the board is on the screen (for a game whose
        lines the test reads itself)."""
        self.press_until("space", lambda: not board_gone(self.screenshot()))

    def press_until(self, key, shown, timeout=WAIT_TIMEOUT, again_after=3.0):
        """Focuses the window and presses `key` until `shown()` holds, pressing again every
        `again_after` seconds for the Windows game: Wine takes keys only once it has made
        the window its foreground one, which comes a while after X has focused it, and
        drops the keys before. Only for keys a second press of which changes nothing
        (Space once the game stage runs)."""
        deadline = time.monotonic() + timeout
        while True:
            self.focus()
            self.key(key)
            again = time.monotonic() + (again_after if wine.is_windows(self.binary) else timeout)
            while time.monotonic() < min(again, deadline):
                if shown():
                    return
                if not self.alive():
                    raise HarnessError(f"the game exited after {key}: stderr {self.stderr!r}")
                time.sleep(0.05)
            if time.monotonic() >= deadline:
                raise HarnessError(f"{key} was pressed and nothing showed within {timeout}s")

    def key_to_window(self, name):
        """Sends one key to the window without waiting for xdotool, so that a reader of
        the lines is not held up; returns the xdotool process."""
        return subprocess.Popen(
            ["xdotool", "key", "--window", str(self.window), name],
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )

    def keydown(self, name):
        run(["xdotool", "keydown", name], env=self.env)

    def keyup(self, name):
        run(["xdotool", "keyup", name], env=self.env)


class ProcessSession:
    """An XServer + a work folder + the game, torn down whatever happens. `env`, if given,
    is a function of the XServer that returns the game's environment."""

    def __init__(self, binary, assets_dir, missing=(), broken=(), env=None):
        self.binary, self.assets_dir = binary, assets_dir
        self.missing, self.broken, self.env = missing, broken, env
        self.xserver = xserver_for(binary)
        self.workdir = None
        self.game = None

    def __enter__(self):
        try:
            self.xserver.start()
            self.workdir = make_workdir(self.assets_dir, self.missing, self.broken)
            env = self.xserver.env() if self.env is None else self.env(self.xserver)
            self.game = Game(self.binary, self.workdir, self.xserver, env).start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.game

    def __exit__(self, *exc):
        if self.game:
            self.game.kill()
        self.xserver.stop()
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

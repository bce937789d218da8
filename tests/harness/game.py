"""The game as a process on an XServer: started, fed keys, its stdout lines read, closed.

    with Session(binary, assets) as game:   # XServer + work folder + Game, torn down after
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

from .board import PICTURES
from .xserver import START_TIMEOUT, HarnessError, XServer, detached, run

WAIT_TIMEOUT = 30.0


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


class Game:
    """One run of the game binary (or of `command`, e.g. the binary under valgrind) on an
    XServer, in the folder `cwd`.

    stdout is read line by line in a thread: `lines` grows as frames are reported and
    `stamps` holds time.monotonic() as each was read. Subclasses may override `start` to
    give stdout elsewhere (then `lines` stays empty)."""

    def __init__(self, binary, cwd, xserver, env=None, command=None):
        self.binary, self.cwd, self.xserver = binary, cwd, xserver
        self.command = command or [binary]
        self.env = env if env is not None else xserver.env()
        self.proc = None
        self.window = None
        self.lines = []
        self.stamps = []
        self.stderr = b""
        self._cond = threading.Condition()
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
            now = time.monotonic()
            with self._cond:
                self.stamps.append(now)
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def _read_stderr(self):
        data = self.proc.stderr.read()
        with self._cond:
            self.stderr = data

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
        for t in self._threads:
            t.join(5)
        for stream in (self.proc.stdout, self.proc.stderr) if self.proc else ():
            if stream:
                stream.close()

    def terminate(self):
        """SIGTERM, which SDL turns into a quit request."""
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

    def window_exists(self):
        return self.xserver.window_exists(self.window)

    def geometry(self):
        """(width, height) of the window's drawing area."""
        return self.xserver.geometry(self.window)

    def name(self):
        done = run(["xdotool", "getwindowname", str(self.window)], env=self.env)
        return done.stdout.decode().rstrip("\n")

    def focus(self):
        # No window manager gives focus; keys from XTEST go to the focused window.
        run(["xdotool", "windowfocus", "--sync", str(self.window)], env=self.env)

    def screenshot(self):
        return self.xserver.screenshot(self.window)

    def iconify(self):
        self.xserver.iconify(self.window)

    def restore(self):
        self.xserver.restore(self.window)

    # keys (xdotool names: d, a, w, s, x, q, Return, space, Left, ...)

    def key(self, *names):
        """Presses the keys in turn, through XTEST to the focused window."""
        run(["xdotool", "key", "--delay", "20", *names], env=self.env)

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

    # frames, as counted by stdout lines

    def line_count(self):
        with self._cond:
            return len(self.lines)

    def wait_lines(self, count, timeout=WAIT_TIMEOUT):
        """Waits until at least `count` lines have been printed in total."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while len(self.lines) < count:
                left = deadline - time.monotonic()
                if left <= 0 or (
                    self.proc.poll() is not None
                    and not any(t.is_alive() for t in self._threads[:1])
                ):
                    raise HarnessError(
                        f"expected {count} stdout lines, got {len(self.lines)} "
                        f"(game {'running' if self.alive() else 'exited'})"
                    )
                self._cond.wait(min(left, 0.2))
            return list(self.lines)

    def wait_more_lines(self, count, timeout=WAIT_TIMEOUT):
        """Waits for `count` frames beyond those printed so far."""
        return self.wait_lines(self.line_count() + count, timeout)

    def last_count(self):
        with self._cond:
            return int(self.lines[-1]) if self.lines else None

    def wait_count(self, value, timeout=WAIT_TIMEOUT, ended=None):
        """Waits until the last printed move count is `value`; fails if it goes past it.

        Returns True. With `ended`, a test of a screenshot that holds once the game stage is
        over for good (a win: later keys are no moves), returns False as soon as the screen
        shows it instead.
        """
        deadline = time.monotonic() + timeout
        while True:
            with self._cond:
                if self.lines:
                    last = int(self.lines[-1])
                    if last == value:
                        return True
                    if last > value:
                        raise HarnessError(f"move count went to {last}, expected {value}")
                left = deadline - time.monotonic()
                if left <= 0 or not self.alive():
                    raise HarnessError(
                        f"move count stayed at {self.lines[-1] if self.lines else None}, "
                        f"expected {value}"
                    )
                printed = len(self.lines)
                self._cond.wait(min(left, 0.2))
                # Lines still coming: the game stage runs, so it has not ended.
                quiet = printed and len(self.lines) == printed
            if ended is not None and quiet and ended(self.screenshot()):
                return False

    def play(self, keys, ended=None, timeout=WAIT_TIMEOUT):
        """Presses `keys` one by one, each counted before the next; returns how many were
        counted. With `ended` (see wait_count), stops at the first key pressed after it
        shows."""
        moves = self.last_count() or 0
        for n, key in enumerate(keys):
            self.key(key)
            if not self.wait_count(moves + n + 1, timeout, ended):
                return n
        return len(keys)

    def snapshot(self, start=0):
        """(stamps, lines) from line `start` on, taken together."""
        with self._cond:
            return self.stamps[start:], self.lines[start:]

    def counts_since(self, start):
        with self._cond:
            return [int(v) for v in self.lines[start:]]

    # stages

    def start_game(self):
        """Space from the menu; returns once the first game frames are printed."""
        self.focus()
        self.key("space")
        self.wait_lines(1)

    def wait_screen(self, predicate, timeout=WAIT_TIMEOUT, interval=0.05):
        """Takes screenshots until one satisfies `predicate`; returns it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = self.screenshot()
            if predicate(shot):
                return shot
            time.sleep(interval)
        raise HarnessError(f"the screen never showed what was awaited within {timeout}s")


class Session:
    """An XServer + a work folder + the game, torn down whatever happens. `env`, if given,
    is a function of the XServer that returns the game's environment."""

    def __init__(self, binary, assets_dir, missing=(), broken=(), env=None):
        self.binary, self.assets_dir = binary, assets_dir
        self.missing, self.broken, self.env = missing, broken, env
        self.xserver = XServer()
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

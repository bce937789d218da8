"""Runs the real game in a private X server and drives it like a player would.

Standard library only, plus the X tools: Xvfb, xdotool, ImageMagick's `import`
(screenshots) and `convert` (decoding the reference pictures).

Everything here waits with a deadline and counts frames through the game's
stdout lines; nothing assumes the frame rate holds in wall time, since Xvfb
presents slowly on a busy machine.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

PICTURES = ("player.jpg", "Alien2_0.png", "texturakamnya.jpg", "Alien3_0.png", "8.png")
WINDOW_W, WINDOW_H = 480, 360
CELL = 30
COLUMNS, ROWS = 16, 12

# Generous: the only cost of a long deadline is a slow failure.
START_TIMEOUT = 20.0
WAIT_TIMEOUT = 30.0


class HarnessError(AssertionError):
    """A wait ran out or a tool failed; carries what was seen."""


_PR_SET_PDEATHSIG = 1


def detached():
    """Popen keywords for a server or game the test starts: a session of its own (so a key or
    signal meant for the test's group never reaches it), yet killed when the test process dies,
    even by SIGKILL at a ctest time-out, instead of living on and loading the machine."""
    libc = ctypes.CDLL(None, use_errno=True)

    def die_with_parent():
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)

    return {"start_new_session": True, "preexec_fn": die_with_parent}


def _run(args, timeout=10.0, env=None, check=True):
    try:
        done = subprocess.run(args, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        raise HarnessError(f"{args[0]} timed out after {timeout}s: {args}") from e
    if check and done.returncode != 0:
        raise HarnessError(
            f"{args} failed ({done.returncode}): {done.stderr.decode(errors='replace').strip()}")
    return done


def _convert():
    # /usr/bin/convert is the real ImageMagick; a wrapper earlier on PATH may stand in for it.
    return "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


# --- pictures -----------------------------------------------------------------


class Image:
    """An RGB picture held in memory; rows top to bottom, 3 bytes a pixel."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes for {width}x{height}")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @classmethod
    def from_ppm(cls, data):
        # Binary PPM (P6): magic, width, height, maxval, one whitespace, pixels.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise HarnessError(f"unexpected PPM header {fields}")
        width, height = int(fields[1]), int(fields[2])
        pos += 1
        return cls(width, height, data[pos:pos + width * height * 3])

    @classmethod
    def from_file(cls, path, size=None, over=None, background="black"):
        """Decodes any picture ImageMagick reads, drawn over the picture `over` if given, then
        flattened onto `background`."""
        args = [_convert()] + ([over, path] if over else [path])
        if size:
            args += ["-resize", f"{size[0]}x{size[1]}!"]
        if over:
            args += ["-composite"]
        args += ["-background", background, "-alpha", "remove", "-depth", "8", "ppm:-"]
        return cls.from_ppm(_run(args).stdout)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        rows = []
        for yy in range(y, y + h):
            i = (yy * self.width + x) * 3
            rows.append(self.rgb[i:i + w * 3])
        return Image(w, h, b"".join(rows))

    def cell(self, column, row):
        return self.crop(column * CELL, row * CELL, CELL, CELL)

    def pixels(self):
        rgb = self.rgb
        return (tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3))

    def count(self, predicate):
        return sum(1 for p in self.pixels() if predicate(p))

    def mean(self):
        return sum(self.rgb) / len(self.rgb) if self.rgb else 0.0

    def mean_abs_diff(self, other):
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("sizes differ")
        return sum(abs(a - b) for a, b in zip(self.rgb, other.rgb)) / len(self.rgb)

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                    chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def is_white(p):
    return p == (255, 255, 255)


def is_dark(p, limit=24):
    return max(p) <= limit


def is_red(p):
    return p[0] >= 200 and p[1] <= 60 and p[2] <= 60


# --- the end screens ------------------------------------------------------------


def board_gone(shot):
    # While the board is drawn its top rows hold tiles: emptying all three would take digging
    # 48 cells. The end screens' texts start lower, at y = 100.
    return shot.crop(0, 0, WINDOW_W, 85).mean() == 0


def shows_win(shot):
    """"You win!" in white, alone: the board is no longer drawn."""
    return shot.crop(140, 90, 300, 90).count(is_white) > 300 and board_gone(shot)


def shows_game_over(shot):
    """The two red lines, alone: the board is no longer drawn."""
    return shot.count(is_red) > 500 and board_gone(shot)


# --- the board as seen --------------------------------------------------------

# What a cell can show; the pictures are drawn over black, transparent parts included.
KIND_PICTURE = {
    "player": "player.jpg",
    "block": "Alien2_0.png",
    "stone": "texturakamnya.jpg",
    "virus": "Alien3_0.png",
    "crystal": "8.png",
}
# Two tiles on one cell, the upper drawn over the lower: a stone that fell onto a virus or a
# crystal, a virus dealt on the player's start cell.
STACKED = {
    "stone+virus": ("stone", "virus"),
    "stone+crystal": ("stone", "crystal"),
    "player+virus": ("player", "virus"),
}
UNKNOWN = "?"
# The score text, "score: N" from (320, 90), is drawn over the tiles there; what those cells
# hold cannot be told (a Block under the text is near the match limit), so they read as
# unknown. The box leaves room for a wider stand-in font.
SCORE_TEXT_BOX = (320, 90, 100, 30)  # x, y, width, height
SCORE_TEXT_CELLS = frozenset(
    (c, r) for r in range(ROWS) for c in range(COLUMNS)
    if c * CELL < SCORE_TEXT_BOX[0] + SCORE_TEXT_BOX[2] and (c + 1) * CELL > SCORE_TEXT_BOX[0]
    and r * CELL < SCORE_TEXT_BOX[1] + SCORE_TEXT_BOX[3] and (r + 1) * CELL > SCORE_TEXT_BOX[1])
# Mean absolute difference (0..255) above which a cell matches no picture (text over it, two
# tiles sharing a cell, ...). The pictures differ from each other by far more than this.
MATCH_LIMIT = 28.0


class Classifier:
    """Tells which picture each 30x30 cell of a screenshot shows."""

    def __init__(self, assets_dir):
        self.references = {"empty": Image(CELL, CELL, bytes(CELL * CELL * 3))}
        for kind, name in KIND_PICTURE.items():
            self.references[kind] = Image.from_file(
                os.path.join(assets_dir, name), size=(CELL, CELL))
        for kind, (lower, upper) in STACKED.items():
            self.references[kind] = Image.from_file(
                os.path.join(assets_dir, KIND_PICTURE[upper]), size=(CELL, CELL),
                over=os.path.join(assets_dir, KIND_PICTURE[lower]))

    def kind(self, cell_image):
        diffs = {k: cell_image.mean_abs_diff(ref) for k, ref in self.references.items()}
        best = min(diffs, key=diffs.get)
        return best if diffs[best] <= MATCH_LIMIT else UNKNOWN

    def board(self, shot):
        """grid[row][column] of kind names, of a screenshot of the game stage."""
        return [[UNKNOWN if (c, r) in SCORE_TEXT_CELLS else self.kind(shot.cell(c, r))
                 for c in range(COLUMNS)] for r in range(ROWS)]


def format_board(grid):
    letters = {"player": "P", "block": "#", "stone": "O", "virus": "v", "crystal": "*",
               "empty": ".", "stone+virus": "V", "stone+crystal": "C", "player+virus": "p",
               UNKNOWN: "?"}
    return "\n".join("".join(letters[k] for k in row) for row in grid)


# --- the X server ------------------------------------------------------------


class Xvfb:
    """A private X server on a display it picks itself; no window manager."""

    def __init__(self, width=640, height=480):
        self.size = (width, height)
        self.proc = None
        self.display = None
        self.runtime_dir = None

    def start(self):
        if not shutil.which("Xvfb"):
            raise HarnessError("Xvfb is not installed")
        read_fd, write_fd = os.pipe()
        w, h = self.size
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, **detached())
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        try:
            os.set_blocking(read_fd, False)
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    err = b""
                    if self.proc.poll() is not None:
                        err = self.proc.stderr.read()
                    raise HarnessError(f"Xvfb did not start: {err.decode(errors='replace')}")
                try:
                    part = os.read(read_fd, 16)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not part:
                    time.sleep(0.02)
                number += part
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()
        return self

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        # Keep SDL on X11 whatever the caller's session uses.
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"):
            env.pop(name, None)
        env["SDL_AUDIODRIVER"] = "dummy"
        # A desktop session has one; without it libwayland prints a line of its own when SDL
        # probes it.
        if self.runtime_dir is None:
            self.runtime_dir = tempfile.mkdtemp(prefix="pelinvort-xdg-")
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        return env

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)
        if self.proc and self.proc.stderr:
            self.proc.stderr.close()
        self.proc = None
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


# --- asking a window to close, as a window manager does -----------------------


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0
_CURRENT_TIME = 0


def send_delete_window(display, window):
    """Sends WM_DELETE_WINDOW to `window`: what a window manager's close button does."""
    path = ctypes.util.find_library("X11") or "libX11.so.6"
    x11 = ctypes.CDLL(path)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise HarnessError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = _CURRENT_TIME
        if not x11.XSendEvent(dpy, window, 0, _NO_EVENT_MASK, ctypes.byref(event)):
            raise HarnessError("XSendEvent failed")
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


# --- the game ----------------------------------------------------------------


def make_workdir(assets_dir, missing=(), broken=()):
    """A fresh folder with the five pictures, less those `missing`, garbage in those `broken`."""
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
    """One run of the game binary on an Xvfb display.

    stdout is read line by line in a thread; `lines` grows as frames are reported.
    """

    def __init__(self, binary, cwd, xvfb, env=None):
        self.binary, self.cwd, self.xvfb = binary, cwd, xvfb
        self.env = env if env is not None else xvfb.env()
        self.proc = None
        self.window = None
        self.lines = []
        self.stderr = b""
        self._cond = threading.Condition()
        self._threads = []

    # life

    def start(self):
        self.proc = subprocess.Popen(
            [self.binary], cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **detached())
        self._threads = [threading.Thread(target=self._read_stdout, daemon=True),
                         threading.Thread(target=self._read_stderr, daemon=True)]
        for t in self._threads:
            t.start()
        return self

    def _read_stdout(self):
        for raw in self.proc.stdout:
            with self._cond:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def _read_stderr(self):
        data = self.proc.stderr.read()
        with self._cond:
            self.stderr = data

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=WAIT_TIMEOUT):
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
        self.proc.send_signal(signal.SIGTERM)

    def request_close(self):
        send_delete_window(self.xvfb.display, self.window)

    # the window

    def find_window(self, timeout=START_TIMEOUT):
        """Waits for the visible window titled exactly "Pelinvort"."""
        try:
            done = subprocess.run(
                ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelinvort$"],
                capture_output=True, timeout=timeout, env=self.env)
        except subprocess.TimeoutExpired as e:
            rc = self.proc.poll()
            raise HarnessError(
                f"no visible window named 'Pelinvort' within {timeout}s (game exit status "
                f"{rc}, stderr {self.stderr!r})") from e
        ids = done.stdout.split()
        if not ids:
            raise HarnessError(f"xdotool found no window: {done.stderr!r}")
        self.window = int(ids[0])
        return self.window

    def geometry(self):
        """(width, height) of the window's drawing area."""
        out = _run(["xwininfo", "-id", str(self.window)], env=self.env).stdout.decode()
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return int(values["Width"]), int(values["Height"])

    def name(self):
        return _run(["xdotool", "getwindowname", str(self.window)],
                    env=self.env).stdout.decode().rstrip("\n")

    def focus(self):
        # No window manager gives focus; keys from XTEST go to the focused window.
        _run(["xdotool", "windowfocus", "--sync", str(self.window)], env=self.env)

    def screenshot(self):
        return Image.from_ppm(
            _run(["import", "-window", str(self.window), "-depth", "8", "ppm:-"],
                 env=self.env, timeout=20).stdout)

    # keys (xdotool names: d, a, w, s, x, q, Return, space, Left, ...)

    def key(self, *names):
        _run(["xdotool", "key", "--delay", "20", *names], env=self.env)

    def keydown(self, name):
        _run(["xdotool", "keydown", name], env=self.env)

    def keyup(self, name):
        _run(["xdotool", "keyup", name], env=self.env)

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
                if left <= 0 or (self.proc.poll() is not None and
                                 not any(t.is_alive() for t in self._threads[:1])):
                    raise HarnessError(
                        f"expected {count} stdout lines, got {len(self.lines)} "
                        f"(game {'running' if self.alive() else 'exited'})")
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
                        f"expected {value}")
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
        shot = None
        while time.monotonic() < deadline:
            shot = self.screenshot()
            if predicate(shot):
                return shot
            time.sleep(interval)
        raise HarnessError(f"the screen never showed what was awaited within {timeout}s")


class Session:
    """Xvfb + a work folder + the game, torn down whatever happens."""

    def __init__(self, binary, assets_dir, missing=(), broken=(), env=None):
        self.binary, self.assets_dir = binary, assets_dir
        self.missing, self.broken, self.env = missing, broken, env
        self.xvfb = Xvfb()
        self.workdir = None
        self.game = None

    def __enter__(self):
        try:
            self.xvfb.start()
            self.workdir = make_workdir(self.assets_dir, self.missing, self.broken)
            env = self.xvfb.env() if self.env is None else self.env(self.xvfb)
            self.game = Game(self.binary, self.workdir, self.xvfb, env).start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.game

    def __exit__(self, *exc):
        if self.game:
            self.game.kill()
        self.xvfb.stop()
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)


# --- running the test files ---------------------------------------------------

BINARY = os.environ.get("PELINVORT_BINARY")
ASSETS = os.environ.get("PELINVORT_ASSETS")


def main():
    """Entry point of each test file: `test_x.py BINARY ASSETS [unittest options]`.

    Without the two paths, PELINVORT_BINARY and PELINVORT_ASSETS are used.
    """
    global BINARY, ASSETS
    args = sys.argv[1:]
    if len(args) >= 2 and not args[0].startswith("-"):
        BINARY, ASSETS, args = os.path.abspath(args[0]), os.path.abspath(args[1]), args[2:]
    if not BINARY or not ASSETS:
        sys.exit(f"usage: {sys.argv[0]} BINARY ASSETS [unittest options]")
    missing = [t for t in ("Xvfb", "xdotool", "xwininfo", "import") if not shutil.which(t)]
    if missing:
        sys.exit(f"missing tools: {', '.join(missing)} (packages xvfb, xdotool, x11-utils, "
                 "imagemagick)")
    unittest.main(module="__main__", argv=[sys.argv[0]] + args, verbosity=2)


class GameTestCase(unittest.TestCase):
    """Runs each test against a fresh game; `self.session(...)` starts one."""

    def session(self, missing=(), broken=(), env=None):
        return Session(BINARY, ASSETS, missing=missing, broken=broken, env=env)

    def game_with_plan(self, runs, read_board, planner, what):
        """Plays fresh deals until `planner` finds a plan on the board that `read_board(game)`
        reads once the game stage runs; returns (game, grid, plan), the game closed after the
        test. Skips, showing the boards seen, when none of `runs` deals has one."""
        boards = []
        for _ in range(runs):
            s = self.session()
            game = s.__enter__()
            try:
                game.find_window()
                game.start_game()
                grid = read_board(game)
                plan = planner(grid)
            except BaseException:
                s.__exit__(None, None, None)
                raise
            if plan is not None:
                self.addCleanup(s.__exit__, None, None, None)
                return game, grid, plan
            boards.append(format_board(grid))
            s.__exit__(None, None, None)
        self.skipTest(f"no {what} in {runs} deals:\n" + "\n\n".join(boards))

    def open_game(self):
        """A running game whose window is found and focused; closed after the test."""
        s = self.session()
        game = s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        game.find_window()
        game.focus()
        return game

"""A private X server (Xvfb) for one test, benchmark run or script, and the X calls that
xdotool does not make.

    with XServer() as x:                      # started and ready, or HarnessError
        subprocess.run(["prog"], env=x.env())  # DISPLAY and a quiet SDL set
        shot = x.screenshot(window_id)         # a Picture of the window's pixels
        x.request_close(window_id)             # WM_DELETE_WINDOW, as a close button sends
        with x.cover(0, 0, 200, 100):          # another window mapped over the given place
            ...
        x.iconify(window_id); x.restore(window_id)

The server and everything started with `detached()` die with the process that started
them, even when it is killed at a time-out. No window manager runs, unless the caller
hands one in (the Windows game under Wine waits for one: see `wine` and
`game.xserver_for`): the calls above do what one would.

Run as a program, it starts a server, runs a command with that server's environment and
exits with the command's status:

    /usr/bin/python3 -m tests.harness.xserver COMMAND [ARGS...]
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, error, protocol
from PIL import Image

from .picture import Picture

# Generous: the only cost of a long deadline is a slow failure.
START_TIMEOUT = 20.0
RESTORE_TIMEOUT = 20.0
_PR_SET_PDEATHSIG = 1


class HarnessError(AssertionError):
    """A wait ran out or a tool failed; carries what was seen."""


def detached():
    """Popen keywords for a server or game a test starts: a session of its own (so a key or
    signal meant for the test's group never reaches it), yet killed when the test process
    dies, even by SIGKILL at a ctest time-out, instead of living on and loading the
    machine."""
    libc = ctypes.CDLL(None, use_errno=True)

    def die_with_parent():
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)

    return {"start_new_session": True, "preexec_fn": die_with_parent}


def run(args, timeout=10.0, env=None, check=True):
    """subprocess.run with captured output; a time-out or (with `check`) a failure raises
    HarnessError."""
    try:
        done = subprocess.run(args, capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        raise HarnessError(f"{args[0]} timed out after {timeout}s: {args}") from e
    if check and done.returncode != 0:
        err = done.stderr.decode(errors="replace").strip()
        raise HarnessError(f"{args} failed ({done.returncode}): {err}")
    return done


class Cover:
    """A plain window mapped above all others at a place of the screen; `close()` (or the
    end of a `with`) destroys it, which exposes what it covered."""

    def __init__(self, connection, x, y, width, height, colour):
        root = connection.screen().root
        self._connection = connection
        self.window = root.create_window(
            x,
            y,
            width,
            height,
            0,
            X.CopyFromParent,
            X.InputOutput,
            X.CopyFromParent,
            background_pixel=colour,
            override_redirect=True,
        )
        self.window.map()
        self.window.raise_window()
        connection.sync()

    def close(self):
        if self.window is not None:
            self.window.destroy()
            self._connection.sync()
            self.window = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class XServer:
    """A private Xvfb on a display it picks itself (-displayfd, so servers started at the
    same time never share one); no window manager, unless `window_manager`, a function
    (display, Popen keywords) -> (its process, a file to remove after it) that starts one
    (`wine.start_window_manager`).

    `start()` returns once the server accepts clients; `stop()` (or the end of a `with`)
    ends it. `pid` is the server's process, `display` its name (":N")."""

    def __init__(self, width=640, height=480, window_manager=None):
        self.size = (width, height)
        self.proc = None
        self.display = None
        self.runtime_dir = None
        self._connection = None
        self.window_manager = window_manager
        self._manager = None
        self._manager_config = None

    @property
    def pid(self):
        return self.proc.pid

    def start(self):
        if not shutil.which("Xvfb"):
            raise HarnessError("Xvfb is not installed")
        read_fd, write_fd = os.pipe()
        w, h = self.size
        # -noreset: else the server resets whenever its last client leaves, and SDL, which
        # opens the display once to probe it and again to use it, can find it gone.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24"]
            + ["-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            **detached(),
        )
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        try:
            os.set_blocking(read_fd, False)
            # The number is written once the server is ready.
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    err = self.proc.stderr.read() if self.proc.poll() is not None else b""
                    self.stop()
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
        if self.window_manager:
            self._start_window_manager()
        return self

    def _start_window_manager(self):
        self._manager, self._manager_config = self.window_manager(self.display, detached())
        # Ready once it names itself on the root window.
        root = self.connection().screen().root
        check = self.connection().intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + START_TIMEOUT
        while root.get_full_property(check, X.AnyPropertyType) is None:
            if time.monotonic() > deadline or self._manager.poll() is not None:
                self.stop()
                raise HarnessError("the window manager did not start")
            time.sleep(0.02)

    def env(self, base=None):
        """`base` (default: this process's environment) with DISPLAY set to this server and
        SDL kept on X11, quiet and without sound."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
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
        if self._manager is not None:
            if self._manager.poll() is None:
                os.killpg(self._manager.pid, signal.SIGKILL)
            self._manager.wait(5)
            self._manager = None
        if self._manager_config:
            self._manager_config.close()  # its home, the configuration in it
            self._manager_config = None
        if self._connection is not None:
            try:
                self._connection.close()
            except (OSError, error.ConnectionClosedError):
                pass
            self._connection = None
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

    # --- X calls ----------------------------------------------------------------------

    def connection(self):
        """This process's own Xlib connection to the server, opened on first use."""
        if self._connection is None:
            try:
                self._connection = display.Display(self.display)
            except (error.DisplayError, error.ConnectionClosedError) as e:
                raise HarnessError(f"cannot open display {self.display}: {e}") from e
        return self._connection

    def _window(self, window):
        return self.connection().create_resource_object("window", int(window))

    def window_exists(self, window):
        try:
            self._window(window).get_attributes()
            return True
        except (error.BadWindow, error.ConnectionClosedError):
            # A server that has gone holds no window either.
            return False

    def geometry(self, window):
        """(width, height) of the window's drawing area."""
        try:
            g = self._window(window).get_geometry()
        except error.XError as e:
            raise HarnessError(f"no geometry for window {window}: {e}") from e
        return g.width, g.height

    def screenshot(self, window):
        """The window's pixels as the server holds them (what is on top of it included)."""
        w = self._window(window)
        try:
            g = w.get_geometry()
            raw = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        except error.XError as e:
            raise HarnessError(f"cannot capture window {window}: {e}") from e
        data = raw.data if isinstance(raw.data, bytes) else raw.data.encode("latin-1")
        if len(data) != g.width * g.height * 4:
            raise HarnessError(f"unexpected image of {len(data)} bytes, depth {raw.depth}")
        # 24-bit depth: four bytes a pixel, blue first.
        return Picture(Image.frombytes("RGB", (g.width, g.height), data, "raw", "BGRX"))

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW to `window`: what a window manager's close button does."""
        c = self.connection()
        event = protocol.event.ClientMessage(
            window=self._window(window),
            client_type=c.intern_atom("WM_PROTOCOLS"),
            data=(32, [c.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]),
        )
        self._window(window).send_event(event, event_mask=X.NoEventMask)
        c.sync()

    def cover(self, x, y, width, height, colour=0x808080):
        """Maps another window over the given place of the screen; returns a Cover."""
        return Cover(self.connection(), x, y, width, height, colour)

    def iconify(self, window):
        """What a window manager does to iconify: marks the window hidden and unmaps it."""
        self._set_state(window, iconic=True)
        self._window(window).unmap()
        self.connection().sync()

    def restore(self, window):
        """Maps an iconified window again and marks it normal; returns once it is viewable."""
        self._window(window).map()
        self._set_state(window, iconic=False)
        self.connection().sync()
        # Under a window manager the map is its to do, in its own time; a window not yet
        # viewable has no pixels to capture.
        deadline = time.monotonic() + RESTORE_TIMEOUT
        while self._window(window).get_attributes().map_state != X.IsViewable:
            if time.monotonic() > deadline:
                raise HarnessError(f"window {window} not shown again within {RESTORE_TIMEOUT}s")
            time.sleep(0.02)

    def _set_state(self, window, iconic):
        c, w = self.connection(), self._window(window)
        wm_state = c.intern_atom("WM_STATE")
        w.change_property(wm_state, wm_state, 32, [3 if iconic else 1, X.NONE])
        hidden = [c.intern_atom("_NET_WM_STATE_HIDDEN")] if iconic else []
        w.change_property(c.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32, hidden)


def main(argv):
    if not argv:
        sys.exit("usage: python3 -m tests.harness.xserver COMMAND [ARGS...]")
    with XServer() as x:
        env = x.env()
        env["PELINVORT_XSERVER"] = x.display
        return subprocess.call(argv, env=env)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

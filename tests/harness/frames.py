"""The game's frames as its move-count lines tell them, whichever way it runs.

FrameLines holds the lines (one a game-stage frame) and stamps (time.monotonic() as each
was read), and the waits every test uses: for a number of lines, for a count, for a
screen. A process fills them from a reader thread; a page from its own list, read by
`_refresh()` as a wait looks. Both give keys, screenshots and `alive()`.
"""

import threading
import time

from .xserver import HarnessError

WAIT_TIMEOUT = 30.0


class FrameLines:
    # How long a wait sleeps between looks; a process's reader wakes it sooner.
    LOOK_INTERVAL = 0.2

    def __init__(self):
        self._lines = []
        self.stamps = []
        self._cond = threading.Condition()

    # filled by the subclass

    def _refresh(self):
        """Takes in lines printed since the last look (a page has to be asked)."""

    def _reading(self):
        """True while more lines may still come."""
        return True

    def _add(self, lines, now):
        with self._cond:
            self._lines.extend(lines)
            self.stamps.extend([now] * len(lines))
            self._cond.notify_all()

    def alive(self):
        raise NotImplementedError

    def screenshot(self):
        raise NotImplementedError

    def key(self, *names):
        raise NotImplementedError

    def focus(self):
        raise NotImplementedError

    # lines

    @property
    def lines(self):
        self._refresh()
        with self._cond:
            return list(self._lines)

    def line_count(self):
        self._refresh()
        with self._cond:
            return len(self._lines)

    def _sleep(self, left):
        with self._cond:
            self._cond.wait(min(left, self.LOOK_INTERVAL))

    def wait_lines(self, count, timeout=WAIT_TIMEOUT):
        """Waits until at least `count` lines have been printed in total."""
        deadline = time.monotonic() + timeout
        while True:
            self._refresh()
            with self._cond:
                if len(self._lines) >= count:
                    return list(self._lines)
                seen = len(self._lines)
            left = deadline - time.monotonic()
            if left <= 0 or (not self.alive() and not self._reading()):
                raise HarnessError(
                    f"expected {count} stdout lines, got {seen} "
                    f"(game {'running' if self.alive() else 'exited'})"
                )
            self._sleep(left)

    def wait_more_lines(self, count, timeout=WAIT_TIMEOUT):
        """Waits for `count` frames beyond those printed so far."""
        return self.wait_lines(self.line_count() + count, timeout)

    def last_count(self):
        self._refresh()
        with self._cond:
            return int(self._lines[-1]) if self._lines else None

    def wait_count(self, value, timeout=WAIT_TIMEOUT, ended=None):
        """Waits until the last printed move count is `value`; fails if it goes past it.

        Returns True. With `ended`, a test of a screenshot that holds once the game stage is
        over for good (a win: later keys are no moves), returns False as soon as the screen
        shows it instead.
        """
        deadline = time.monotonic() + timeout
        while True:
            self._refresh()
            with self._cond:
                last = int(self._lines[-1]) if self._lines else None
                printed = len(self._lines)
            if last == value:
                return True
            if last is not None and last > value:
                raise HarnessError(f"move count went to {last}, expected {value}")
            left = deadline - time.monotonic()
            if left <= 0 or not self.alive():
                raise HarnessError(f"move count stayed at {last}, expected {value}")
            self._sleep(left)
            # Lines still coming: the game stage runs, so it has not ended.
            quiet = printed and self.line_count() == printed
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
        self._refresh()
        with self._cond:
            return self.stamps[start:], self._lines[start:]

    def counts_since(self, start):
        self._refresh()
        with self._cond:
            return [int(v) for v in self._lines[start:]]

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

#!/usr/bin/env python3
"""A reader of the move count that stays alive but stops reading, as `pelinvort | less` left
on its first page does: the window goes on, closes at once, and the reader later gets every
line.

stdout is a pipe shrunk to 4 KiB and filled by the test, but for a few lines, before the
game starts, so that it is full within the first frames. Only move keys into Block cells
are pressed: such a move always stands, never ends on a virus and never scores, so the
stage stays `game` and each key shows on the screen (the Block cell then shows the
player), whatever else the deal holds.
"""

import fcntl
import os
import select
import shutil
import subprocess
import sys
import termios
import threading
import time

from tests import harness
from tests.harness import COLUMNS, ROWS

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)
PIPE_SIZE = 4096
FILLER = b"-\n"  # a line the game never writes
ROOM_LEFT = 64  # bytes left for the game: a few frames' lines
START = (1, 1)
STEP = {"d": (1, 0), "a": (-1, 0), "w": (0, -1), "s": (0, 1)}
STALL_SECONDS = 12.0  # nobody reads for at least this long while keys are pressed
# The score text, from (320, 90), may cover part of these; a cell under it is not judged.
SCORE_TEXT_CELLS = {(c, 3) for c in range(10, COLUMNS)}
MOVES_WANTED = 24
MOVES_AT_LEAST = 8  # fewer Block cells in a row from the start: a fresh deal
DEALS = 5
CLOSE_WITHIN = 1.0  # seconds from the close request until the window is gone


class StalledGame(harness.Game):
    """The game with stdout a small pipe that the test reads only when it chooses."""

    def start(self):
        read_end, write_end = os.pipe()
        try:
            fcntl.fcntl(write_end, F_SETPIPE_SZ, PIPE_SIZE)
            self.pipe_size = fcntl.fcntl(write_end, F_GETPIPE_SZ)
            self.filler_lines = (self.pipe_size - ROOM_LEFT) // len(FILLER)
            os.write(write_end, FILLER * self.filler_lines)
            self.proc = subprocess.Popen(
                self.command,
                cwd=self.cwd,
                env=self.env,
                stdin=subprocess.DEVNULL,
                stdout=write_end,
                stderr=subprocess.PIPE,
                **harness.detached(),
            )
        except BaseException:
            os.close(read_end)
            raise
        finally:
            os.close(write_end)
        self.read_end = read_end
        self._threads = [threading.Thread(target=self._read_stderr, daemon=True)]
        self._threads[0].start()
        return self

    def waiting_bytes(self):
        """Bytes in the pipe, not read."""
        buf = bytearray(4)
        fcntl.ioctl(self.read_end, termios.FIONREAD, buf)
        return int.from_bytes(buf, sys.byteorder)

    def pipe_full(self):
        return self.waiting_bytes() > self.pipe_size - 16

    def drain(self, timeout=harness.WAIT_TIMEOUT):
        """Everything the game writes until it closes its stdout."""
        data = bytearray()
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise harness.HarnessError(f"stdout still open after {timeout}s")
            ready, _, _ = select.select([self.read_end], [], [], left)
            if ready:
                part = os.read(self.read_end, 65536)
                if not part:
                    return bytes(data)
                data += part

    def kill(self):
        super().kill()
        if getattr(self, "read_end", None) is not None:
            os.close(self.read_end)
            self.read_end = None


def kind_at(grid, cell):
    c, r = cell
    return grid[r][c] if 0 <= c < COLUMNS and 0 <= r < ROWS else None


def block_walk(grid, want, budget=50000):
    """The longest walk found from START through Block cells only, none twice and none under
    the score text, up to `want` steps: a list of cells, START first."""
    best, path, seen, tried = [START], [START], {START}, 0

    def grow():
        nonlocal best, tried
        if len(path) > len(best):
            best = list(path)
        if len(best) > want or tried > budget:
            return
        for dx, dy in STEP.values():
            nxt = (path[-1][0] + dx, path[-1][1] + dy)
            if nxt in seen or nxt in SCORE_TEXT_CELLS or kind_at(grid, nxt) != "block":
                continue
            tried += 1
            seen.add(nxt)
            path.append(nxt)
            grow()
            path.pop()
            seen.discard(nxt)

    grow()
    return best[: want + 1]


def key_between(a, b):
    return next(k for k, step in STEP.items() if (a[0] + step[0], a[1] + step[1]) == b)


def shows_board(classifier):
    def check(shot):
        grid = classifier.board(shot)
        return sum(1 for row in grid for k in row if k not in ("empty", harness.UNKNOWN)) >= 100

    return check


class StalledReaderTest(harness.GameTestCase):
    def start_with_walk(self, xvfb, classifier):
        """A game in its game stage on a deal with a long enough walk through Blocks."""
        boards = []
        for _ in range(DEALS):
            work = harness.make_workdir(harness.ASSETS)
            self.addCleanup(shutil.rmtree, work, True)
            game = StalledGame(harness.BINARY, work, xvfb).start()
            game.find_window()
            game.focus()
            game.start_shown()
            shot = game.wait_screen(shows_board(classifier))
            grid = classifier.board(shot)
            walk = block_walk(grid, MOVES_WANTED)
            if len(walk) - 1 >= MOVES_AT_LEAST:
                self.addCleanup(game.kill)
                return game, walk
            boards.append(harness.format_board(grid))
            game.kill()
        self.skipTest(
            f"no walk of {MOVES_AT_LEAST} Blocks in {DEALS} deals:\n" + "\n\n".join(boards)
        )

    def test_the_window_goes_on_and_closes_at_once_and_the_reader_gets_every_line_later(self):
        xvfb = harness.xserver_for(harness.BINARY).start()
        self.addCleanup(xvfb.stop)
        classifier = harness.Classifier(harness.ASSETS)
        for how in ("close request", "SIGTERM"):
            with self.subTest(how):
                self.check_stalled_session(xvfb, classifier, how)

    def check_stalled_session(self, xvfb, classifier, how):
        game, walk = self.start_with_walk(xvfb, classifier)
        deadline = time.monotonic() + harness.WAIT_TIMEOUT
        while not game.pipe_full():
            self.assertLess(time.monotonic(), deadline, "the game never filled the pipe")
            time.sleep(0.02)
        stalled_at = time.monotonic()

        # Keys spread over the stall; each must show on the board before the next.
        moves = len(walk) - 1
        for i, (here, there) in enumerate(zip(walk, walk[1:])):
            time.sleep(max(0.0, stalled_at + i * STALL_SECONDS / moves - time.monotonic()))
            game.key(key_between(here, there))
            try:
                game.wait_screen(
                    lambda shot: (
                        classifier.kind(shot.cell(*there)) == "player"
                        and classifier.kind(shot.cell(*here)) != "player"
                    )
                )
            except harness.HarnessError as e:
                raise AssertionError(
                    f"move {i + 1} of {moves} ({here} to {there}) did not "
                    f"show with the reader stalled: {e}"
                ) from e
        time.sleep(max(0.0, stalled_at + STALL_SECONDS - time.monotonic()))
        self.assertTrue(game.pipe_full(), "someone read the pipe")
        stalled_for = time.monotonic() - stalled_at

        if how == "SIGTERM":
            game.terminate()
        else:
            game.request_close()
        # Timed from when the request is made: taskkill, which makes it for the Windows
        # game, is a program of its own that takes Wine a while to start.
        asked = time.monotonic()
        while game.window_exists() and time.monotonic() - asked < harness.WAIT_TIMEOUT:
            time.sleep(0.01)
        gone_after = time.monotonic() - asked
        self.assertFalse(game.window_exists(), "the window stayed")
        self.assertTrue(game.pipe_full(), "someone read the pipe")
        self.assertTrue(game.alive(), "the game ended without writing the lines it kept")

        drained_at = time.monotonic()
        data = game.drain()
        status = game.wait_exit()
        exit_after = time.monotonic() - drained_at
        sys.stderr.write(
            f"\n{how}: stalled {stalled_for:.1f} s with {moves} moves; window gone "
            f"{gone_after * 1000:.0f} ms after the request; {len(data) - game.pipe_size} bytes "
            f"kept beyond the pipe; exit {exit_after * 1000:.0f} ms after the drain began\n"
        )
        self.assertLessEqual(gone_after, CLOSE_WITHIN, f"the window took {gone_after:.2f} s to go")
        self.assertEqual(status, 0, game.stderr)
        self.assertEqual(game.stderr, b"")

        lines = data.decode().split("\n")
        self.assertEqual(lines[-1], "", "the last line is cut")
        lines = lines[:-1]
        self.assertEqual(lines[: game.filler_lines], [FILLER.decode().strip()] * game.filler_lines)
        counts = [int(v) for v in lines[game.filler_lines :]]
        self.assertTrue(counts, "no game-stage line")
        # One line per game-stage frame: each move came in a frame of its own (the next key
        # waited for it to show), so the count rises by one at a time through every value.
        steps = {b - a for a, b in zip(counts, counts[1:])}
        self.assertLessEqual(steps, {0, 1}, f"counts fall or skip: {sorted(steps)}")
        self.assertEqual(counts[0], 0)
        self.assertEqual(counts[-1], moves)


if __name__ == "__main__":
    harness.main()

#!/usr/bin/env python3
"""The real game under valgrind's memcheck, played for a few seconds in Xvfb.

usage: python3 -m tests.hardening.memcheck BINARY ASSETS

Two runs: one starts a game, makes two dozen moves and is closed the way a
window manager closes it (WM_DELETE_WINDOW); the other waits in the menu and
gets SIGTERM. Each must exit with status 0 and valgrind must report no invalid
read or write, no use of an uninitialised value and no block definitely lost
(leaks inside the system libraries are suppressed in valgrind.supp, each with
the library it comes from).

SDL_RENDER_DRIVER=software keeps the GPU driver (Mesa's llvmpipe) out of the
run: it is slow under valgrind and reports much noise of its own.
"""

import glob
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from tests import harness

HERE = os.path.dirname(os.path.abspath(__file__))

SUPPRESSIONS = os.path.join(HERE, "valgrind.supp")
VALGRIND_ARGS = [
    "--error-exitcode=99",
    "--leak-check=full",
    "--errors-for-leak-kinds=definite",
    "--track-origins=yes",
    "--num-callers=40",
    f"--suppressions={SUPPRESSIONS}",
]
# Everything is many times slower under valgrind; these only bound a failure.
START_TIMEOUT = 120.0
EXIT_TIMEOUT = 120.0
MOVES = "d s d s a s d d w s d a s d s d w d s a d s s d".split()
MAX_ROUNDS = 3 * len(MOVES) // 6
# No frame line for this long: the game stage has ended (game over or win).
QUIET = 5.0
ERROR_KINDS = re.compile(
    r"Invalid (read|write|free)|uninitialised|Mismatched free|"
    r"definitely lost in loss record|Source and destination overlap"
)


class Memcheck(unittest.TestCase):
    def setUp(self):
        self.logs = tempfile.mkdtemp(prefix="pelinvort-memcheck-")
        self.addCleanup(shutil.rmtree, self.logs, True)
        log = f"--log-file={self.logs}/vg.%p.log"
        command = ["valgrind", *VALGRIND_ARGS, log, harness.BINARY]
        self.xvfb = harness.XServer().start()
        self.addCleanup(self.xvfb.stop)
        self.workdir = harness.make_workdir(harness.ASSETS)
        self.addCleanup(shutil.rmtree, self.workdir, True)
        env = self.xvfb.env()
        env["SDL_RENDER_DRIVER"] = "software"
        self.game = harness.Game(harness.BINARY, self.workdir, self.xvfb, env, command).start()
        self.addCleanup(self.game.kill)
        self.game.find_window(START_TIMEOUT)
        self.game.focus()

    def check_clean_exit(self):
        status = self.game.wait_exit(EXIT_TIMEOUT)
        # The game's own process keeps its pid through exec; a forked helper (D-Bus
        # autolaunch) writes a log of its own, which says nothing about our code.
        log_path = os.path.join(self.logs, f"vg.{self.game.proc.pid}.log")
        with open(log_path, errors="replace") as f:
            log = f.read()
        summary = [
            line.split("== ", 1)[-1].strip()
            for line in log.splitlines()
            if "ERROR SUMMARY" in line
            or re.search(r"(definitely|indirectly|possibly) " r"lost:|in use at exit", line)
        ]
        print(
            f"\n[{self.id().rsplit('.', 1)[-1]}] status {status}; " + "; ".join(summary),
            file=sys.stderr,
        )
        errors = [line for line in log.splitlines() if ERROR_KINDS.search(line)]
        self.assertNotEqual(status, 99, f"valgrind found errors:\n{log}")
        self.assertEqual(status, 0, f"stderr {self.game.stderr!r}\n{log}")
        self.assertEqual(errors, [], log)
        self.assertRegex(log, r"ERROR SUMMARY: 0 errors", log)
        others = [p for p in glob.glob(os.path.join(self.logs, "vg.*.log")) if p != log_path]
        for path in others:
            with open(path, errors="replace") as f:
                self.assertNotRegex(f.read(), ERROR_KINDS, path)

    def settle(self, target, timeout=30.0):
        """Waits until the count reaches `target` or stops moving (a virus caught the
        player, or the game was won)."""
        deadline = time.monotonic() + timeout
        seen, quiet_since = self.game.line_count(), time.monotonic()
        while time.monotonic() < deadline and (self.game.last_count() or 0) < target:
            time.sleep(0.2)
            now = self.game.line_count()
            if now != seen:
                seen, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since > QUIET:
                return

    def won(self):
        return harness.shows_win(self.game.screenshot())

    def test_play_then_close_the_window(self):
        self.game.key("space")
        self.game.wait_lines(1, START_TIMEOUT)
        # Space ahead of each group brings a caught player back to the board, so the moves
        # go on counting whatever the deal: each group counts its first move at least. A walk
        # that meets three crystals wins, and keys are no moves after that.
        for _ in range(MAX_ROUNDS):
            moved = self.game.last_count() or 0
            if moved >= len(MOVES) or self.won():
                break
            self.game.key("space", *MOVES[moved : moved + 6])
            self.settle(min(moved + 6, len(MOVES)))
        # Keys still on their way are counted yet, however slow the machine.
        self.settle(len(MOVES) // 2, timeout=EXIT_TIMEOUT)
        moved, won = self.game.last_count(), self.won()
        print(
            f"\n{moved} of {len(MOVES)} moves counted{', game won' if won else ''}", file=sys.stderr
        )
        if not won:
            self.assertGreaterEqual(moved, len(MOVES) // 2, "too few moves reached the game")
        self.game.request_close()
        self.check_clean_exit()

    def test_menu_then_sigterm(self):
        # A few frames of the blinking prompt, then the signal SDL turns into a quit.
        self.game.key("x", "Return")
        time.sleep(1.0)
        self.assertTrue(self.game.alive(), "the game left the menu by itself")
        self.game.terminate()
        self.check_clean_exit()
        self.assertEqual(self.game.lines, [], "the menu printed move counts")


if __name__ == "__main__":
    harness.main({"valgrind": "valgrind", "Xvfb": "xvfb", "xdotool": "xdotool"})

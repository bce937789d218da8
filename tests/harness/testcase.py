"""unittest glue for the files that test the real game.

Each test file ends with `harness.main()` and is run as

    /usr/bin/python3 -m tests.e2e.test_moves BINARY ASSETS [unittest options]

from the repository's root (ctest sets PYTHONPATH to it instead).
"""

import os
import shutil
import sys
import unittest

from .board import format_board
from .game import Session

BINARY = os.environ.get("PELINVORT_BINARY")
ASSETS = os.environ.get("PELINVORT_ASSETS")
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool"}


def main(tools=TOOLS, after=None):
    """Entry point of each test file: `BINARY ASSETS [unittest options]`; exits with the
    result.

    Without the two paths, PELINVORT_BINARY and PELINVORT_ASSETS are used. `tools` maps the
    programs the file needs to their Debian packages; `after`, if given, is called once the
    tests have run."""
    global BINARY, ASSETS
    args = sys.argv[1:]
    if len(args) >= 2 and not args[0].startswith("-"):
        BINARY, ASSETS, args = os.path.abspath(args[0]), os.path.abspath(args[1]), args[2:]
    if not BINARY or not ASSETS:
        sys.exit(f"usage: {sys.argv[0]} BINARY ASSETS [unittest options]")
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        packages = ", ".join(tools[t] for t in missing)
        sys.exit(f"missing tools: {', '.join(missing)} (packages {packages})")
    program = unittest.main(module="__main__", argv=[sys.argv[0]] + args, verbosity=2, exit=False)
    if after is not None:
        after()
    sys.exit(0 if program.result.wasSuccessful() else 1)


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

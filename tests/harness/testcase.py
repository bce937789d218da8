"""unittest glue for the files that test the real game.

Each test file ends with `harness.main()` and is run as

    /usr/bin/python3 -m tests.e2e.test_moves BINARY ASSETS [unittest options]

from the repository's root (ctest sets PYTHONPATH to it instead). BINARY may be a built
page's folder (`scripts/web.sh build DIR`): the same tests then run against the page in
the browser PELINVORT_BROWSER names (chromium, the default, firefox or webkit), less
those marked `desktop_only`, or `not_in` that engine, which are named and left out. A
BINARY ending in `.exe` is the Windows game, run under Wine (see `wine`): the same tests,
less those marked `not_on_windows`, and with those marked `windows_only`.
"""

import os
import shutil
import sys
import unittest

from . import browser, wine
from .board import format_board
from .game import Session
from .page import is_page

BINARY = os.environ.get("PELINVORT_BINARY")
ASSETS = os.environ.get("PELINVORT_ASSETS")
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool"}


def on_page():
    """True when the tests run against a page rather than a process."""
    return bool(BINARY) and is_page(BINARY)


def desktop_only(why):
    """Marks a test whose subject a page does not have (`why`): left out on a page."""

    def mark(test):
        test.desktop_only = why
        return test

    return mark


def page_only(why):
    """Marks a test of what only a page has (`why`): left out for a process."""

    def mark(test):
        test.page_only = why
        return test

    return mark


def windows():
    """True when the tests run the Windows game under Wine."""
    return wine.is_windows(BINARY)


def not_on_windows(why):
    """Marks a test of what only Linux has (`why`): left out for the Windows game."""

    def mark(test):
        test.not_on_windows = why
        return test

    return mark


def windows_only(why):
    """Marks a test of what only Windows does (`why`): run for the Windows game alone."""

    def mark(test):
        test.windows_only = why
        return test

    return mark


def not_in(engine, why):
    """Marks a page's test that the browser engine `engine` cannot run (`why`, e.g. its
    driver reads no console): left out there."""

    def mark(test):
        test.not_in = {**getattr(test, "not_in", {}), engine: why}
        return test

    return mark


def engine():
    """The browser engine the page's tests run in."""
    return browser.engine_setting()


def _left_out(test):
    """(where, why) a test is left out, or None."""
    method = getattr(test, test._testMethodName)
    if not on_page():
        for where, why in (
            ("for a process", getattr(method, "page_only", None)),
            ("on Windows", getattr(method, "not_on_windows", None) if windows() else None),
            ("on Linux", None if windows() else getattr(method, "windows_only", None)),
        ):
            if why is not None:
                return where, why
        return None
    for where, why in (
        ("on a page", getattr(method, "desktop_only", None)),
        ("on a page", getattr(method, "windows_only", None)),
        (f"in {engine()}", getattr(method, "not_in", {}).get(engine())),
    ):
        if why is not None:
            return where, why
    return None


def _kept(suite):
    """The suite less the tests that do not apply to this way of running, each named."""
    kept = unittest.TestSuite()
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            kept.addTest(_kept(test))
        elif (out := _left_out(test)) is not None:
            print(f"not run {out[0]}: {test.id()} ({out[1]})", file=sys.stderr)
        else:
            kept.addTest(test)
    return kept


# The status of a file whose tests cannot run here (ctest's SKIP_RETURN_CODE).
SKIPPED = 77


def _page_not_built():
    """True when BINARY names a page's folder that holds no page: a folder, or the path the
    build gives the page's tests (PELINVORT_WEB_SITE), with no index.html."""
    if on_page():
        return False
    if os.path.isdir(BINARY):
        return True
    site = os.environ.get("PELINVORT_WEB_SITE")
    return bool(site) and os.path.abspath(site) == os.path.abspath(BINARY)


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
    if _page_not_built():
        # Not a fault of the game: a build folder need not hold a page. CI asks for one.
        why = f"no page built in {BINARY}; scripts/web.sh build {BINARY} builds it"
        if os.environ.get("PELINVORT_PAGE_REQUIRED") == "1":
            sys.exit(why)
        print(f"skipped: {why}", file=sys.stderr)
        sys.exit(SKIPPED)
    if not os.path.exists(BINARY):
        sys.exit(f"{BINARY}: no game binary, nor a page's folder (scripts/web.sh build DIR)")
    if on_page():
        try:
            missing = browser.missing_tools(engine())
        except browser.HarnessError as e:
            sys.exit(str(e))
        print(f"the page in {engine()} ({browser.SETTING})", file=sys.stderr)
    else:
        missing = [(t, tools[t]) for t in tools if not shutil.which(t)]
        if windows():
            missing += wine.missing_tools()
            print("the Windows game under Wine", file=sys.stderr)
    if missing:
        packages = ", ".join(sorted({p for _, p in missing}))
        sys.exit(f"missing tools: {', '.join(t for t, _ in missing)} (packages {packages})")
    program = unittest.main(
        module="__main__",
        argv=[sys.argv[0]] + args,
        verbosity=2,
        exit=False,
        testLoader=_FilteringLoader(),
    )
    if after is not None:
        after()
    sys.exit(0 if program.result.wasSuccessful() else 1)


class _FilteringLoader(unittest.TestLoader):
    def loadTestsFromModule(self, module, *args, **kwargs):
        return _kept(super().loadTestsFromModule(module, *args, **kwargs))

    def loadTestsFromName(self, name, module=None):
        return _kept(super().loadTestsFromName(name, module))

    def loadTestsFromNames(self, names, module=None):
        return _kept(super().loadTestsFromNames(names, module))


class GameTestCase(unittest.TestCase):
    """Runs each test against a fresh game; `self.session(...)` starts one."""

    def session(self, missing=(), broken=(), env=None, console=False):
        """The game, torn down by the caller; `console` keeps a page's console messages
        for `console_lines()` (a process's standard error is its console)."""
        return Session(BINARY, ASSETS, missing=missing, broken=broken, env=env, console=console)

    def game_with_plan(self, runs, read_board, planner, what, start=None):
        """Plays fresh deals until `planner` finds a plan on the board that `read_board(game)`
        reads once the game stage runs; returns (game, grid, plan), the game closed after the
        test. Skips, showing the boards seen, when none of `runs` deals has one. `start(game)`
        starts the game stage (Space, by default)."""
        boards = []
        for _ in range(runs):
            s = self.session()
            game = s.__enter__()
            try:
                game.find_window()
                (start or type(game).start_game)(game)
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

    def open_game(self, console=False):
        """A running game whose window is found and focused; closed after the test."""
        s = self.session(console=console)
        game = s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        game.find_window()
        game.focus()
        return game

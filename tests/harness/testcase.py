"""unittest glue for the files that test the real game.

Each test file ends with `harness.main()` and is run as

    /usr/bin/python3 -m tests.e2e.test_moves BINARY ASSETS [unittest options]

from the repository's root (ctest sets PYTHONPATH to it instead). BINARY may be a built
page's folder (`scripts/web.sh build DIR`): the same tests then run against the page in
the browser PELINVORT_BROWSER names (chromium, the default, firefox or webkit). A BINARY
ending in `.exe` is the Windows game, run under Wine (see `wine`). A test marked
`only(where, why)` runs only there; elsewhere it is named and left out.
"""

import os
import shutil
import sys
import unittest

from . import browser, engines, wine
from .board import format_board
from .game import ProcessSession
from .page import PageSession, is_page

BINARY = os.environ.get("PELINVORT_BINARY")
ASSETS = os.environ.get("PELINVORT_ASSETS")
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool"}


def on_page():
    """True when the tests run against a page rather than a process."""
    return bool(BINARY) and is_page(BINARY)


def windows():
    """True when the tests run the Windows game under Wine."""
    return wine.is_windows(BINARY)


def engine():
    """The browser engine the page's tests run in."""
    return browser.engine_setting()


# Where the tests can run: the game as a process (on Linux, or the Windows game under
# Wine), or the page in a browser engine.
DESKTOP = frozenset({"linux", "windows"})
PAGE = frozenset(browser.ENGINES)
EVERYWHERE = DESKTOP | PAGE
PLACES = {"linux": "on Linux", "windows": "on Windows", **{e: f"in {e}" for e in PAGE}}


def only(where, why):
    """Marks a test that runs only `where` (one of EVERYWHERE, or a set of them: DESKTOP,
    PAGE, EVERYWHERE - {"webkit"}), since `why` (what it tests, or what the others lack):
    elsewhere it is left out, and named. A test may carry several: all of them hold."""
    where = frozenset({where} if isinstance(where, str) else where)
    if not where or not where <= EVERYWHERE:
        raise ValueError(f"only({sorted(where)}): not a set of {sorted(EVERYWHERE)}")

    def mark(test):
        # In the order they are read, the top one first.
        test.runs_only = [(where, why), *getattr(test, "runs_only", [])]
        return test

    return mark


def here():
    """Where the tests run now: "linux", "windows", or the page's engine."""
    if on_page():
        return engine()
    return "windows" if windows() else "linux"


def _left_out(test):
    """(where, why) a test is left out, or None."""
    now = here()
    for where, why in getattr(getattr(test, test._testMethodName), "runs_only", ()):
        if now not in where:
            return PLACES[now], why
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
            missing = engines.missing_tools(engine())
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


def Session(binary, assets_dir, missing=(), broken=(), env=None, console=False):
    """The game for `binary`, torn down whatever happens: a process on an XServer
    (ProcessSession), or, where `binary` is a built page's folder, the page in the browser
    PELINVORT_BROWSER names (PageSession; `console` keeps its console's messages). Both give
    a FrameLines with keys and screenshots."""
    if is_page(binary):
        return PageSession(binary, assets_dir, missing, broken, env, console=console)
    return ProcessSession(binary, assets_dir, missing=missing, broken=broken, env=env)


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

"""Drives the real game in a private X server, as a player would: the one package for the
end-to-end tests, the hardening and install tests, the benchmarks and the screenshots.

Modules, one idea each, each importing only those above it here (tests/guard/imports.py
checks it), and handed what it needs (a binary, a window manager) as arguments:
- `picture`: Picture (Pillow, RGB) and the screen predicates; `board`: the cell Classifier
  and the board's constants; `big_pictures`: large picture files made cheaply, for the
  size limit's tests and figures;
- `xserver`: XServer (Xvfb started, waited for, stopped, dying with its starter; a window
  manager where the caller hands one in), the X calls xdotool does not make (screenshots,
  close requests, covering and iconifying a window), `detached()` and `run()` for the
  processes it starts;
- `frames`: FrameLines, the move-count lines and the waits on them, shared by both ways
  of running the game;
- `wine`: the Windows game under Wine (a binary ending in `.exe`): its command, taskkill,
  the window manager Wine needs, a start as Explorer's, the prefix's DPI and the window's
  whole-pixel scale at it;
- `game`: Game (the game as a process: start, keys, stdout lines, close request,
  SIGTERM, exit status), ProcessSession (XServer + work folder + Game), `xserver_for` (the
  XServer a binary needs) and `make_workdir`;
- `browser`: Browser, the one interface PageGame drives a browser through, and what the
  Selenium engines share; the engines in `chromium` (headless Chromium through
  chromedriver), `webkit` (WebKitGTK's MiniBrowser through WebKitWebDriver, on an Xvfb of
  its own) and `firefox` (firefox-esr over WebDriver BiDi); `engines`: `open_browser()`,
  the engine PELINVORT_BROWSER names (`chromium`, the default, `firefox` or `webkit`);
- `page`: PageGame (the game as a web page: keys, clicks, touches, the printed lines, the
  canvas's screenshots) and PageSession (server + browser + page);
- `testcase`: `main()`, GameTestCase and `only()`, the unittest glue, and `Session` (a
  process or a page, as the binary says).

Imported from the repository's root (`/usr/bin/python3 -m tests.e2e.test_moves ...`; ctest
sets PYTHONPATH), on Debian's interpreter, which sees python3-pil, python3-xlib and
python3-selenium (and python3-websockets for Firefox). A test file given a page's folder
(`scripts/web.sh build DIR`) instead of a binary runs the same tests against the page.
"""

from . import big_pictures, testcase
from .board import (
    KIND_PICTURE,
    PICTURES,
    SCORE_TEXT_CELLS,
    UNKNOWN,
    Classifier,
    format_board,
)
from .frames import WAIT_TIMEOUT, FrameLines
from .game import Game, ProcessSession, make_workdir, xserver_for
from .browser import Browser, Unsupported
from .engines import open_browser
from .page import PageGame, PageSession, is_page
from .picture import (
    CELL,
    COLUMNS,
    ROWS,
    WINDOW_H,
    WINDOW_W,
    Picture,
    board_gone,
    is_dark,
    is_red,
    is_white,
    shows_game_over,
    shows_win,
)
from .testcase import (
    DESKTOP,
    EVERYWHERE,
    PAGE,
    GameTestCase,
    Session,
    engine,
    here,
    main,
    on_page,
    only,
    windows,
)
from .xserver import START_TIMEOUT, HarnessError, XServer, detached, run


def __getattr__(name):
    # The paths main() was given, read when a test asks for them.
    if name in ("BINARY", "ASSETS"):
        return getattr(testcase, name)
    raise AttributeError(name)

#!/usr/bin/env python3
"""What only the page has: its focus and the note when the keyboard is elsewhere, the keys it
keeps from the browser and those it leaves to it, its fit in any window or frame, touch, its
loading and its failures in words, and its output in the console and for its readers."""

import functools
import gzip
import http.server
import os
import re
import shutil
import socket
import tempfile
import threading
import time
import zipfile

from PIL import Image
from selenium.webdriver.common.keys import Keys

from tests import harness
from tests.e2e import plans
from tests.e2e.screenshots import lit_prompt
from tests.harness import Classifier, HarnessError, Picture
from tests.harness.page import with_reader

# Long enough that the page could scroll a long way, were the keys let through.
TALL_PAGE = "document.body.style.paddingBottom = '4000px'; window.scrollTo(0, 0);"
# A deadline for what the page shows at once (a fit, a note), on a slow machine too.
SHOWN_TIMEOUT = 10.0
# Frames to watch after keys that must not move the player.
SETTLE_FRAMES = 20
# Fresh deals to try for a walk (see test_moves and test_end_screens for the odds).
MOVE_RUNS = 14
VIRUS_RUNS = 10

# What a key does on a page: the browser's (its default action left alone) or the game's.
BROWSER_KEYS = [
    Keys.F5,
    "ctrl+r",
    "ctrl+=",
    "ctrl+-",
    "ctrl+0",
    Keys.F11,
    "alt+" + Keys.LEFT,
    "ctrl+l",
    "ctrl+f",
    Keys.F12,
    Keys.BACKSPACE,
    Keys.ESCAPE,
    Keys.ENTER,
    Keys.PAGE_DOWN,
    Keys.ARROW_DOWN,
    "q",
    "x",
    # Modified game keys are the browser's shortcuts: bookmark, close, save, select all.
    "ctrl+d",
    "ctrl+w",
    "ctrl+s",
    "ctrl+a",
    "alt+d",
    "ctrl+" + Keys.SPACE,
]
GAME_KEYS = ["d", "a", "w", "s", "shift+a", "space"]

# Viewports (CSS px) and the canvas's scale in them; None: smaller than the canvas, so
# scaled down whole to the room there is.
FITS = [
    ((800, 600), 1),
    ((480, 360), 1),
    ((481, 361), 1),
    ((640, 400), 1),
    ((1200, 900), 2),
    ((1600, 1200), 3),
    ((375, 667), None),
    ((320, 480), None),
    ((667, 340), None),
    ((460, 345), None),
]
# The narrowest viewport an engine's window takes (WebKitGTK's MiniBrowser: its toolbar).
LEAST_WIDTH = {"webkit": 447}

NOT_FOUND = (404, "text/html", b"<h1>Not found</h1>")
# Ways a page cannot load: (case, the Host's options, or "file" for file://, and the words
# the line must hold beside the file's name).
SAYS_WHAT_TO_DO = r"(?i)reload|serve|ask"
CANNOT_LOAD = [
    ("opened from a file", "file", SAYS_WHAT_TO_DO),
    ("pelinvort.wasm missing", {"answers": {"pelinvort.wasm": NOT_FOUND}}, SAYS_WHAT_TO_DO),
    ("pelinvort.data missing", {"answers": {"pelinvort.data": NOT_FOUND}}, SAYS_WHAT_TO_DO),
    ("pelinvort.js missing", {"answers": {"pelinvort.js": NOT_FOUND}}, SAYS_WHAT_TO_DO),
    ("pelinvort-data.js missing", {"answers": {"pelinvort-data.js": NOT_FOUND}}, SAYS_WHAT_TO_DO),
    (
        "pelinvort.js as text/plain",
        {"answers": {"pelinvort.js": (200, "text/plain", None)}},
        SAYS_WHAT_TO_DO,
    ),
    (
        "pelinvort.wasm an HTML page",
        {"answers": {"pelinvort.wasm": (200, "text/html", b"<!doctype html>")}},
        SAYS_WHAT_TO_DO,
    ),
    (
        "pelinvort.js an HTML page",
        {"answers": {"pelinvort.js": (200, "text/javascript", b"<!doctype html>")}},
        SAYS_WHAT_TO_DO,
    ),
    ("page.js missing", {"answers": {"page.js": NOT_FOUND}}, SAYS_WHAT_TO_DO),
    ("pelinvort.wasm cut off", {"dropped": ["pelinvort.wasm"]}, r"connection dropped.*[Rr]eload"),
    ("pelinvort.data cut off", {"dropped": ["pelinvort.data"]}, r"connection dropped.*[Rr]eload"),
]
# What the page says while it is on its way.
BUSY = re.compile(r"(Loading|Starting) Pelinvort…")
# Words of a developer's, never a player's.
DEVELOPER_WORDS = re.compile(
    r"ASSERTIONS|abort|undefined|exception|TypeError|RuntimeError|wasm streaming|stack", re.I
)
# A careful host's security policy: nothing inline, nothing from elsewhere.
STRICT_POLICY = (
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "img-src 'self' data:; report-uri /report"
)
# The same without WebAssembly.
NO_WASM_POLICY = STRICT_POLICY.replace(" 'wasm-unsafe-eval'", "")
# Lines printed by an hour's play at 100 frames a second.
HOUR_OF_LINES = 360_000

DISPLAYED = """
const el = document.querySelector(arguments[0]);
if (!el) return null;
const r = el.getBoundingClientRect(), style = getComputedStyle(el);
const x = r.left + r.width / 2, y = r.top + r.height / 2;
const top = document.elementFromPoint(x, y);
return {display: style.display, visibility: style.visibility,
        rect: [r.left, r.top, r.width, r.height], text: el.innerText,
        onTop: !!top && (top === el || el.contains(top)), rendering: style.imageRendering};
"""


def displayed(game, selector):
    """What the page shows of `selector`: its computed display, box, text, and whether it is
    what a click at its centre would reach."""
    return game.script(DISPLAYED, selector)


def is_shown(seen):
    return (
        bool(seen)
        and seen["display"] != "none"
        and seen["visibility"] == "visible"
        and seen["rect"][2] > 0
        and seen["rect"][3] > 0
        and seen["onTop"]
    )


def wait_for(what, probe, timeout=SHOWN_TIMEOUT):
    """Calls `probe` until it returns something true; returns it."""
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if seen:
            return seen
        if time.monotonic() > deadline:
            raise HarnessError(f"{what}: not within {timeout}s")
        time.sleep(0.05)


def settle_scroll(game):
    """Waits until the page's scroll stays where it is."""
    last, deadline = None, time.monotonic() + SHOWN_TIMEOUT
    while (now := game.scroll()) != last:
        if time.monotonic() > deadline:
            raise HarnessError("the page keeps scrolling")
        last = now
        time.sleep(0.1)


def viewport(game):
    """The viewport as the page shows it, a Picture."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.png")
        game.page_screenshot(path)
        with Image.open(path) as image:
            return Picture(image.convert("RGB"))


def bounds(shot, predicate):
    """(left, top, right, bottom) of the pixels of `shot` that satisfy `predicate`, or None."""
    mask = Image.new("1", (shot.width, shot.height))
    mask.putdata([1 if predicate(p) else 0 for p in shot.pixels()])
    return mask.getbbox()


def title_bounds(shot):
    """Where the menu's white title is, within its band of the canvas."""
    box = bounds(shot.crop(0, 80, harness.WINDOW_W, 100), harness.is_white)
    return box and (box[0], box[1] + 80, box[2], box[3] + 80)


def shown_title(game):
    """The title's bounds once a screenshot shows it: the first frame is drawn before the
    browser has put it on the screen."""
    return wait_for("the menu's title on the screen", lambda: title_bounds(game.screenshot()))


def plain_menu(shot, title):
    """`shot` (the size of the canvas) is the menu and nothing else: its title where `title`
    says, unshaded, and black everywhere but the title and the prompt."""
    if title_bounds(shot) != title:
        return False
    # The white pixels' box, and the grey of their smoothed edges around it.
    left, top, right, bottom = title[0] - 3, title[1] - 3, title[2] + 3, title[3] + 3
    black = [
        shot.crop(0, 0, harness.WINDOW_W, top),
        shot.crop(0, top, left, bottom - top),
        shot.crop(right, top, harness.WINDOW_W - right, bottom - top),
        shot.crop(0, bottom, harness.WINDOW_W, 195 - bottom),
        shot.crop(0, 305, harness.WINDOW_W, harness.WINDOW_H - 305),
    ]
    return all(part.count(lambda p: p != (0, 0, 0)) == 0 for part in black)


def veiled(shot):
    """True when `shot` (the canvas's box) shows the note's veil over the game: the canvas's
    black corner greyed, where the page while it loads shows black."""
    corner = shot.pixel(4, 4)
    return 8 <= min(corner) and max(corner) <= 24


class Host:
    """A folder served on 127.0.0.1 as a host may serve it: `answers` maps a file's name to
    (status, type, body) instead of the file (body None: the file's own bytes); `held` files
    send half their bytes, then wait for `release()`; `dropped` ones half, then the
    connection is closed; `pages` adds HTML pages by name; `headers` go with every answer;
    `gzipped` sends the game's files gzipped (Content-Encoding), as a host that compresses
    on the fly. What is POSTed to /report (a security policy's reports) is kept in
    `reports`."""

    TYPES = {
        ".html": "text/html",
        ".css": "text/css",
        ".woff2": "font/woff2",
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".png": "image/png",
    }

    def __init__(
        self,
        folder,
        answers=None,
        held=(),
        pages=None,
        name="127.0.0.1",
        dropped=(),
        headers=None,
        gzipped=False,
    ):
        self.folder, self.answers, self.held = folder, answers or {}, set(held)
        self.pages, self.dropped, self.headers = pages or {}, set(dropped), headers or {}
        self.gzipped = gzipped
        self.reports = []
        self.go = threading.Event()
        handler = functools.partial(_HostHandler, self)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = f"http://{name}:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.go.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def release(self):
        self.go.set()

    def answer(self, name):
        """(status, type, body) for the file `name`."""
        if name in self.pages:
            return 200, "text/html", self.pages[name].encode()
        status, kind, body = self.answers.get(name, (200, None, None))
        if body is None:
            try:
                with open(os.path.join(self.folder, name), "rb") as f:
                    body = f.read()
            except OSError:
                return 404, "text/html", b"<h1>Not found</h1>"
        if status == 200:
            body = with_reader(name, body, self.folder)
        return status, kind or self.TYPES.get(os.path.splitext(name)[1], "text/plain"), body


class _HostHandler(http.server.BaseHTTPRequestHandler):
    def __init__(self, host, *args, **kwargs):
        self.host = host
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def send(self, with_body):
        name = self.path.split("?")[0].lstrip("/") or "index.html"
        status, kind, body = self.host.answer(name)
        self.send_response(status)
        self.send_header("Content-Type", kind)
        if self.host.gzipped and name.startswith("pelinvort"):
            body = gzip.compress(body, mtime=0)
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-store")
        for header, value in self.host.headers.items():
            self.send_header(header, value)
        self.end_headers()
        if not with_body:
            return
        try:
            if name in self.host.dropped:
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if name in self.host.held:
                half = len(body) // 2
                self.wfile.write(body[:half])
                self.wfile.flush()
                self.host.go.wait(60)
                body = body[half:]
            self.wfile.write(body)
        except OSError:
            pass  # the browser went away

    def do_GET(self):
        self.send(True)

    def do_HEAD(self):
        self.send(False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        self.host.reports.append(self.rfile.read(length).decode("utf-8", "replace"))
        self.send_response(204)
        self.end_headers()


class PageTest(harness.GameTestCase):
    def open_page(self, **browser):
        """A page (the game's, at first) and its browser, closed after the test."""
        session = harness.PageSession(harness.BINARY, harness.ASSETS, **browser)
        game = session.__enter__()
        self.addCleanup(session.__exit__, None, None, None)
        return game

    def host(self, folder=None, **options):
        host = Host(folder or harness.BINARY, **options).__enter__()
        self.addCleanup(host.__exit__, None, None, None)
        return host

    def canvas_centre(self, game):
        x, y, w, h = displayed(game, "#canvas")["rect"]
        return x + w / 2, y + h / 2

    def wait_menu_frames(self, game):
        """Returns once the menu has drawn frames: its prompt's blink has changed."""
        lit = lit_prompt(game.screenshot())
        game.wait_screen(lambda shot: lit_prompt(shot) != lit)

    def assert_note(self, game, shown):
        def state():
            return is_shown(displayed(game, "#away")) == shown and (
                shown or is_shown(displayed(game, "#canvas"))
            )

        wait_for(f"the note that the keyboard is elsewhere {'shown' if shown else 'gone'}", state)
        if shown:
            self.assertRegex(displayed(game, "#away")["text"], r"(?i)click")

    @harness.only(harness.PAGE, "the page's focus")
    def test_canvas_has_the_focus_on_load_and_after_a_click(self):
        game = self.open_page()
        game.find_window()
        self.assertTrue(game.has_focus(), "the canvas is not focused on load")
        self.assert_note(game, False)
        game.script("document.activeElement.blur();")
        self.assertFalse(game.has_focus())
        self.assert_note(game, True)
        game.focus()  # a click on the canvas, where the note is
        self.assertTrue(game.has_focus(), "a click does not focus the canvas")
        self.assert_note(game, False)
        self.assertEqual(game.geometry(), (harness.WINDOW_W, harness.WINDOW_H))

    @harness.only(harness.PAGE, "the page's focus")
    @harness.only(
        harness.PAGE - {"webkit"}, "WebKit's Tab, as Safari's by default, skips all but form fields"
    )
    def test_tab_leaves_the_game_which_says_so_until_a_click(self):
        game = self.open_page()
        game.find_window()
        game.script(TALL_PAGE)
        title = shown_title(game)
        game.key(Keys.TAB)
        self.assertFalse(game.has_focus(), "Tab left the focus on the canvas")
        self.assert_note(game, True)
        shot = game.screenshot()  # the canvas's box, as shown
        self.assertFalse(plain_menu(shot, title), "the note does not show over the canvas")
        # Space is the browser's now: it scrolls the page and starts no game.
        game.key("space")
        wait_for("a scroll by Space", lambda: game.scroll()[1] > 0)
        settle_scroll(game)  # a smooth scroll goes on for a moment
        game.script("window.scrollTo(0, 0);")
        wait_for("the page back at its top", lambda: game.scroll() == [0, 0])
        game.focus()
        self.assert_note(game, False)
        # Menu frames since: the Space would have started the game in the first.
        self.wait_menu_frames(game)
        self.wait_menu_frames(game)
        self.assertEqual(game.line_count(), 0, "Space started the game while it had no keyboard")
        game.start_game()

    @harness.only(harness.PAGE, "the browser's console")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitWebDriver reads no console")
    def test_each_line_reaches_the_console_as_one_message(self):
        game = self.open_page(console=True)
        game.find_window()
        game.focus()
        game.console_lines()  # what the page said while loading
        # No move: on some deals the first one ends the game stage, and its lines.
        game.start_game()
        game.wait_more_lines(20)
        printed = game.lines
        logged = [text for level, text in game.console_lines() if level == "INFO"]
        # The console may lag the page by the lines of a frame or two, never differ.
        self.assertGreaterEqual(len(logged), len(printed) - 5, logged[-5:])
        self.assertEqual(logged[: len(printed)], printed[: len(logged)])
        self.assertTrue(all(line.isdigit() for line in logged), logged[:10])

    @harness.only(harness.PAGE, "the page's scrolling")
    def test_space_and_move_keys_do_not_scroll_the_page(self):
        game = self.open_game()
        game.script(TALL_PAGE)
        # The move keys on the menu, where they move nothing, so that no deal can end the
        # game stage before the keys are all pressed; the page's handling is the same. The
        # prompt's blink changing after them shows that a menu frame has taken them: in the
        # same frame as the Space they would be moves.
        game.key("s", "d", "w", "a")
        self.wait_menu_frames(game)
        game.key("space")
        game.wait_lines(5)
        game.key("space")
        game.wait_more_lines(5)
        self.assertEqual(game.scroll(), [0, 0], "a game key scrolled the page")

    @harness.only(harness.PAGE, "the browser's keys")
    def test_only_space_and_the_move_keys_are_kept_from_the_browser(self):
        game = self.open_game()
        # Each key event as the page's own handlers have left it, once it has been handled.
        game.script(
            "window.seenKeys = [];"
            "window.addEventListener('keydown', e => seenKeys.push(e), true);"
        )
        # (Less the modifiers' own events, which are the browser's like any other key.)
        seen = (
            "return seenKeys.splice(0).filter(e => !/^(Shift|Control|Alt|Meta)/.test(e.code))"
            ".map(e => [e.code, e.defaultPrevented]);"
        )
        # On the menu: no browser key starts the game (Ctrl+Space neither).
        for key in BROWSER_KEYS:
            with self.subTest(key=repr(key)):
                game.key(key)
                events = game.script(seen)
                self.assertTrue(events, f"no key event for {key!r}")
                self.assertEqual(events[-1][1], False, f"{key!r} was kept from the browser")
                self.assertTrue(game.has_focus(), f"{key!r} moved the focus")
        self.wait_menu_frames(game)
        self.assertEqual(game.line_count(), 0, "a key that is not the game's started it")
        # The game's keys are kept from the browser: here the moves, which move nothing on
        # the menu, then the Space that starts the game.
        # A menu frame between them: in the Space's frame the moves would be moves.
        game.key(*GAME_KEYS[:-1])
        self.wait_menu_frames(game)
        game.key(GAME_KEYS[-1])
        events = game.script(seen)
        self.assertEqual([e[1] for e in events], [True] * len(GAME_KEYS), events)
        game.wait_lines(1)
        # In the game stage: modified move keys are no moves.
        shortcuts = [k for k in BROWSER_KEYS if re.fullmatch(r"(ctrl|alt)\+[dwas]", k)]
        for key in shortcuts:
            game.key(key)
        self.assertEqual(len(game.script(seen)), len(shortcuts))
        game.wait_more_lines(SETTLE_FRAMES)
        self.assertEqual(set(game.counts_since(0)), {0}, f"{shortcuts} moved the player")
        # Shift+D is D: a move, counted whatever the deal (even onto a virus).
        game.key("shift+d")
        self.assertEqual(game.script(seen), [["KeyD", True]])
        game.wait_count(1)

    @harness.only(harness.PAGE, "the page's layout")
    def test_the_whole_canvas_fits_any_window(self):
        game = self.open_game()
        for (width, height), scale in FITS:
            if width < LEAST_WIDTH.get(game.engine, 0):
                continue
            with self.subTest(viewport=(width, height)):
                game.resize(width, height)

                def fitted():
                    seen = displayed(game, "#canvas")
                    room = game.script(
                        "const d = document.documentElement;"
                        "return [innerWidth, innerHeight, d.scrollWidth, d.scrollHeight];"
                    )
                    return room[:2] == [width, height] and (seen, room)

                canvas, room = wait_for("the new viewport", fitted)
                # Settled: the page has had a frame's time to fit the canvas to it.
                game.script("return new Promise(r => requestAnimationFrame(() => r()));")
                # A window resized on a bare X server may lose the system's focus, and the
                # page then says so over the canvas: the player clicks back in.
                game.focus()
                canvas = displayed(game, "#canvas")
                room = fitted()[1]
                left, top, w, h = canvas["rect"]
                self.assertTrue(canvas["onTop"], canvas)
                self.assertGreaterEqual(left, 0, f"the canvas's left edge is cut: {canvas}")
                self.assertGreaterEqual(top, 0, f"the canvas's top edge is cut: {canvas}")
                self.assertLessEqual(left + w, width, f"cut on the right: {canvas}")
                self.assertLessEqual(top + h, height, f"cut at the bottom: {canvas}")
                self.assertLessEqual(room[2:], [width, height], "the page scrolls")
                self.assertEqual(canvas["rendering"], "pixelated")
                if scale is not None:
                    self.assertEqual((w, h), (harness.WINDOW_W * scale, harness.WINDOW_H * scale))
                else:
                    self.assertLess(w, harness.WINDOW_W)
                    self.assertLessEqual(abs(w * harness.WINDOW_H / harness.WINDOW_W - h), 1)
                    # Scaled to the room: as wide as the window, or as high.
                    self.assertTrue(w >= width - 1 or h >= height - 1, (canvas, room))
                if scale == 2:
                    # Whole multiples, never smoothed: each canvas pixel a block of one colour.
                    band = game.screenshot().crop(0, 160, 960, 220)
                    for y in range(0, band.height, 2):
                        for x in range(0, band.width, 2):
                            colours = {band.pixel(x + i, y + j) for i in (0, 1) for j in (0, 1)}
                            self.assertEqual(len(colours), 1, f"a blurred pixel at {x}, {y}")

    @harness.only(harness.PAGE, "the page in another site's frame")
    @harness.only(harness.PAGE - {"firefox"}, "headless Firefox's driver gives a frame no keyboard")
    def test_a_frame_of_480_by_360_on_another_site_shows_just_the_canvas(self):
        game = self.open_page()
        game.find_window()
        title = shown_title(game)
        frame = (
            "<!doctype html><html><body style='margin:0;background:#4080ff'>"
            f"<iframe src='{game.url}' width='480' height='360' style='border:0;display:block'>"
            "</iframe><button id='after'>after the game</button></body></html>"
        )
        # Another site: localhost, where the game is at 127.0.0.1.
        host = self.host(pages={"index.html": frame}, name="localhost")
        framed = harness.PageGame(game.browser, host.url).start()

        def region():
            return viewport(framed).crop(0, 0, harness.WINDOW_W, harness.WINDOW_H)

        # The menu, or the note over it where the host's page keeps the keyboard.
        wait_for("the menu in the frame", lambda: veiled(shot := region()) or title_bounds(shot))
        framed.click_at(240, 180)
        wait_for("the whole menu, alone, in the frame", lambda: plain_menu(region(), title))
        # The keyboard elsewhere on the host's page: the menu shows under the note.
        framed.script("document.getElementById('after').focus();")
        wait_for("the note over the menu", lambda: not plain_menu(region(), title))
        framed.click_at(240, 180)
        wait_for("the whole menu, alone, again", lambda: plain_menu(region(), title))
        framed.key("space")
        board = wait_for("the board after Space", lambda: region().mean() > 30 and region())
        framed.key(Keys.TAB)
        self.assertEqual(framed.script("return document.activeElement.id;"), "after")
        wait_for(
            "the note over the board once Tab has left the frame",
            lambda: region().mean() < board.mean() / 2,
        )
        framed.click_at(240, 180)
        wait_for("the board back after a click", lambda: region().mean() > board.mean() * 0.8)

    def touch_game_with_plan(self, runs, planner, what, settle):
        """A game started with a tap on a deal where `planner` finds a walk; (game, walk)."""
        classifier = Classifier(harness.ASSETS)

        def tap_to_start(game):
            self.assertFalse(is_shown(displayed(game, "#touch")), "touch help before touch")
            game.tap(*self.canvas_centre(game))
            game.wait_lines(1)

        def read_board(game):
            game.wait_more_lines(settle)
            return classifier.board(game.screenshot())

        game, _, walk = self.game_with_plan(runs, read_board, planner, what, start=tap_to_start)
        return game, walk

    def swipe(self, game, key):
        x, y = self.canvas_centre(game)
        dx, dy = plans.STEP[key]
        game.swipe(x - 40 * dx, y - 40 * dy, x + 40 * dx, y + 40 * dy)

    @harness.only(harness.PAGE, "touch")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitWebDriver has no touch")
    def test_a_touch_screen_starts_and_moves_and_says_how(self):
        game, (keys, cells) = self.touch_game_with_plan(
            MOVE_RUNS, plans.four_moves, "safe order of four moves", 5
        )
        self.assertTrue(is_shown(displayed(game, "#touch")), "no touch help once touched")
        self.assertRegex(displayed(game, "#touch")["text"], r"(?i)tap.*swipe")
        classifier = Classifier(harness.ASSETS)
        for moves, key in enumerate(keys, 1):
            with self.subTest(swipe=key):
                self.swipe(game, key)
                game.wait_count(moves)
                start = game.line_count()
                game.wait_more_lines(SETTLE_FRAMES)
                self.assertEqual(set(game.counts_since(start)), {moves}, "one swipe, one move")
                grid = classifier.board(game.screenshot())
                c, r = cells[moves]
                self.assertEqual(grid[r][c], "player", harness.format_board(grid))
        # Taps in the game stage are Spaces: no moves.
        game.tap(*self.canvas_centre(game))
        start = game.line_count()
        game.wait_more_lines(SETTLE_FRAMES)
        self.assertEqual(set(game.counts_since(start)), {len(keys)})
        # Firefox's driver touches a page whose browser says it has no touch screen.
        if game.script("return navigator.maxTouchPoints > 0;"):
            with self.subTest("a page opened on a touch screen says how at once"):
                again = harness.PageGame(game.browser, game.url).start()
                again.find_window()
                self.assertTrue(is_shown(displayed(again, "#touch")))

    @harness.only(harness.PAGE, "touch")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitWebDriver has no touch")
    def test_a_touch_screen_plays_on_after_a_lost_game(self):
        game, walk = self.touch_game_with_plan(
            VIRUS_RUNS, plans.step_onto_virus, "short safe walk onto a virus", 40
        )
        for moves, key in enumerate(plans.keys_for(walk), 1):
            self.swipe(game, key)
            game.wait_count(moves)
        game.wait_screen(harness.shows_game_over)
        start = game.line_count()
        game.tap(*self.canvas_centre(game))
        game.wait_lines(start + 10)
        self.assertEqual(set(game.counts_since(start)), {len(walk) - 1})
        self.assertFalse(harness.board_gone(game.screenshot()), "the board is not back")

    @harness.only(harness.PAGE, "the page's loading")
    def test_the_page_says_it_loads_and_answers_keys_meanwhile(self):
        game = self.open_page()
        game.find_window()
        total = sum(
            os.path.getsize(os.path.join(harness.BINARY, name))
            for name in ("pelinvort.wasm", "pelinvort.data")
        )
        # The total is the files' as built, whatever the server's Content-Length says.
        for gzipped in (False, True):
            with self.subTest(gzipped=gzipped):
                self.loads_and_answers_keys(game, total, gzipped)

    def loads_and_answers_keys(self, game, total, gzipped):
        host = self.host(held={"pelinvort.wasm"}, gzipped=gzipped)
        loading = harness.PageGame(game.browser, host.url).start()

        def status():
            seen = displayed(loading, "#status")
            return is_shown(seen) and re.search(r"(\d+) of (\d+) kB", seen["text"]) and seen

        seen = wait_for("the loading figures", status)
        self.assertRegex(seen["text"], r"(?i)loading")
        have, of = (int(n) for n in re.search(r"(\d+) of (\d+) kB", seen["text"]).groups())
        self.assertEqual(of, round(total / 1024), seen["text"])
        self.assertLess(have, of, seen["text"])
        stage = displayed(loading, "#stage")["rect"]
        self.assertEqual(seen["rect"], stage, "the words are not where the canvas goes")
        loading.script(TALL_PAGE)
        loading.key("space", "d")
        answered = wait_for(
            "an answer to the keys",
            lambda: (t := displayed(loading, "#status")["text"]) != seen["text"] and t,
        )
        self.assertRegex(answered, r"(?i)space")
        self.assertEqual(loading.scroll(), [0, 0], "a key while loading scrolled the page")
        host.release()
        loading.find_window()
        wait_for("the words gone", lambda: not is_shown(displayed(loading, "#status")))
        # The menu waits: its frames run and no Space has started the game.
        self.wait_menu_frames(loading)
        self.wait_menu_frames(loading)
        self.assertEqual(loading.line_count(), 0, "a key pressed while loading started the game")
        loading.start_game()

    @harness.only(harness.PAGE, "the page's loading")
    def test_a_page_that_cannot_load_says_why_in_the_canvass_place(self):
        game = self.open_page()
        game.find_window()
        stage = displayed(game, "#stage")["rect"]
        for case, options, words in CANNOT_LOAD:
            with self.subTest(case=case):
                if options == "file":
                    url = "file://" + os.path.join(harness.BINARY, "index.html")
                else:
                    url = self.host(**options).url
                page = harness.PageGame(game.browser, url).start()

                def said():
                    seen = displayed(page, "#status")
                    return is_shown(seen) and not BUSY.match(seen["text"]) and seen

                seen = wait_for("a line on the page", said)
                line = seen["text"]
                self.assertNotIn("\n", line.strip())
                self.assertIsNone(DEVELOPER_WORDS.search(line), line)
                self.assertRegex(line, words)
                name = case.split()[0]
                if name.startswith(("pelinvort", "page")):
                    self.assertIn(name, line)
                # The canvas's box, centred alone now that no help line is under it. Without
                # page.js nothing nudges the box onto whole pixels: half a pixel off.
                here = displayed(page, "#stage")["rect"]
                self.assertEqual(seen["rect"], here, f"not in the canvas's place: {line}")
                self.assertTrue(
                    all(abs(a - b) <= 1 for a, b in zip(here[2:], stage[2:])),
                    f"not the canvas's size ({here}, not {stage}): {line}",
                )
                self.assertFalse(is_shown(displayed(page, "#canvas")), "the canvas shows")
                self.assertFalse(is_shown(displayed(page, "#keys")), f"the keys' help under {line}")
                x, y, w, h = (int(v) for v in here)

                def red():
                    shot = viewport(page).crop(x, y, w, h)
                    return shot.count(lambda p: p[0] > 200 and p[1] < 140) > 200

                # The screen may show the line a paint after the page holds it.
                wait_for(f"the line shown: {line}", red)

    @harness.only(harness.PAGE, "the page's zip")
    def test_the_zip_is_served_from_its_top(self):
        with zipfile.ZipFile(harness.BINARY.rstrip("/") + ".zip") as z:
            names = z.namelist()
            top = tempfile.mkdtemp(prefix="pelinvort-zip-")
            self.addCleanup(shutil.rmtree, top, ignore_errors=True)
            z.extractall(top)
        self.assertIn("index.html", names, "no index.html at the zip's top")
        folder = sorted(
            os.path.relpath(os.path.join(at, name), harness.BINARY)
            for at, _, files in os.walk(harness.BINARY)
            for name in files
        )
        self.assertEqual(sorted(names), folder, "the zip is not the folder as it is")
        # Served as a host serves an uploaded zip: its top is the site.
        game = self.open_page()
        game.find_window()
        page = harness.PageGame(game.browser, self.host(top).url).start()
        page.find_window()
        page.focus()
        page.start_game()

    def styled(self, page):
        """What page.css sets, as the browser computed it."""
        return page.script(
            "const html = getComputedStyle(document.documentElement);"
            "const stage = getComputedStyle(document.getElementById('stage'));"
            "return [html.backgroundColor, stage.position, stage.backgroundColor];"
        )

    @harness.only(harness.PAGE, "the page under a security policy")
    def test_a_strict_security_policy_plays_styled_and_says_what_it_forbids(self):
        game = self.open_page()
        game.find_window()
        canvas = displayed(game, "#canvas")["rect"]
        looks = self.styled(game)
        self.assertEqual(looks, ["rgb(16, 16, 16)", "relative", "rgb(0, 0, 0)"])
        with self.subTest("the page plays, styled and fitted, and breaks no rule"):
            host = self.host(headers={"Content-Security-Policy": STRICT_POLICY})
            page = harness.PageGame(game.browser, host.url).start()
            page.find_window()
            self.assertEqual(self.styled(page), looks, "not styled")
            # Firefox places boxes in sixtieths of a pixel, and may round a centred one
            # either way from one load to the next.
            fitted = displayed(page, "#canvas")["rect"]
            for got, want in zip(fitted, canvas):
                self.assertAlmostEqual(got, want, delta=0.5, msg=f"not fitted: {fitted}")
            page.focus()
            page.start_game()
            page.wait_more_lines(SETTLE_FRAMES)
            self.assertEqual(host.reports, [], "the policy reported what the page did")
        with self.subTest("page.js missing"):
            host = self.host(
                headers={"Content-Security-Policy": STRICT_POLICY},
                answers={"page.js": NOT_FOUND},
            )
            page = harness.PageGame(game.browser, host.url).start()
            seen = wait_for(
                "a line that page.js is missing",
                lambda: (s := displayed(page, "#status"))
                and is_shown(s)
                and "page.js" in s["text"]
                and s,
            )
            self.assertRegex(seen["text"], r"(?i)no page\.js.*ask whoever runs this site")
            self.assertEqual(host.reports, [], "the policy reported what the page did")
        with self.subTest("no WebAssembly allowed"):
            host = self.host(headers={"Content-Security-Policy": NO_WASM_POLICY})
            page = harness.PageGame(game.browser, host.url).start()
            seen = wait_for(
                "a line on the page",
                lambda: (s := displayed(page, "#status")) and not BUSY.match(s["text"]) and s,
            )
            self.assertTrue(is_shown(seen), seen)
            self.assertRegex(seen["text"], r"security policy forbids WebAssembly")
            self.assertRegex(seen["text"], r"wasm-unsafe-eval")
        with self.subTest("the policy's reports reach the host"):
            # So that none above means something: a page with an inline style is reported.
            inline = "<!doctype html><p style='color: red'>an inline style</p>"
            host = self.host(
                headers={"Content-Security-Policy": STRICT_POLICY}, pages={"index.html": inline}
            )
            harness.PageGame(game.browser, host.url).start()
            wait_for("the policy's report of the inline style", lambda: host.reports)

    @harness.only(harness.PAGE, "the page in a sandboxed frame")
    def test_a_frame_sandboxed_without_its_origin_plays_or_says_what_the_host_must_add(self):
        game = self.open_page()
        game.find_window()
        title = shown_title(game)
        # A page sandboxed so has an origin of its own, as in <iframe sandbox="allow-scripts">.
        sandboxed = {"Content-Security-Policy": "sandbox allow-scripts"}
        with self.subTest("it plays"):
            page = harness.PageGame(game.browser, self.host(headers=sandboxed).url).start()
            self.assertEqual(page.script("return window.origin;"), "null")
            page.find_window(timeout=60)
            page.focus()
            page.start_game()
        with self.subTest("its words where the site lacks what it needs"):
            host = self.host(headers=sandboxed, answers={"pelinvort-framed.js": NOT_FOUND})
            page = harness.PageGame(game.browser, host.url).start()
            seen = wait_for(
                "a line on the page",
                lambda: (s := displayed(page, "#status")) and not BUSY.match(s["text"]) and s,
                timeout=60,
            )
            self.assertTrue(is_shown(seen), seen)
            self.assertIn("allow-same-origin", seen["text"])
            self.assertIn("Access-Control-Allow-Origin: *", seen["text"])
            self.assertNotRegex(seen["text"], r"connection failed")
        # In a real sandboxed frame of another site (localhost, the game at 127.0.0.1): the
        # menu, or the note over it where the host's page keeps the keyboard.
        with self.subTest("in another site's sandboxed frame"):
            frame = (
                "<!doctype html><html><body style='margin:0;background:#4080ff'>"
                f"<iframe sandbox='allow-scripts' src='{self.host().url}' "
                "width='480' height='360' style='border:0;display:block'></iframe>"
                "</body></html>"
            )
            host = self.host(pages={"index.html": frame}, name="localhost")
            framed = harness.PageGame(game.browser, host.url).start()

            def region():
                return viewport(framed).crop(0, 0, harness.WINDOW_W, harness.WINDOW_H)

            wait_for(
                "the menu in the frame",
                lambda: veiled(shot := region()) or title_bounds(shot) == title,
                timeout=60,
            )

    @harness.only(harness.PAGE, "the page's address")
    def test_an_address_without_its_trailing_slash_says_so(self):
        game = self.open_page()
        game.find_window()
        with open(os.path.join(harness.BINARY, "index.html"), encoding="utf-8") as f:
            index = f.read()
        host = self.host(pages={"games/pelinvort": index})
        page = harness.PageGame(game.browser, host.url + "games/pelinvort").start()
        seen = wait_for(
            "a line about the address", lambda: is_shown(s := displayed(page, "#unstyled")) and s
        )
        self.assertRegex(seen["text"], r"slash")

    @harness.only(harness.PAGE, "the page's loading")
    def test_a_wasm_served_as_text_still_plays(self):
        game = self.open_page()
        game.find_window()
        host = self.host(answers={"pelinvort.wasm": (200, "text/plain", None)})
        page = harness.PageGame(game.browser, host.url).start()
        page.find_window()
        page.focus()
        page.start_game()

    @harness.only(harness.PAGE, "the page's output for its readers")
    def test_the_page_keeps_a_bounded_few_lines_for_its_readers(self):
        game = self.open_page()
        game.find_window()
        # An hour's lines, the console's own cost left out: it keeps none of them.
        printed = """
            const log = console.log;
            console.log = () => {};
            try {
              for (let i = 0; i < arguments[0]; ++i) Module.print(String(arguments[1] + i));
            } finally {
              console.log = log;
            }
        """
        with self.subTest("no reader: the last seconds"):
            game.script(printed, HOUR_OF_LINES, 0)
            kept = game.script("return Module.takeLines();")
            self.assertLessEqual(len(kept), 2000)
            self.assertGreater(len(kept), 0)
            self.assertEqual(kept[-1], str(HOUR_OF_LINES - 1))
        with self.subTest("a reader that asks each second gets every line"):
            taken = []
            for n in range(0, 3000, 100):
                game.script(printed, 100, n)
                taken += game.script("return Module.takeLines(true);")
            self.assertEqual([line for line, _ in taken], [str(n) for n in range(3000)])
            self.assertTrue(all(isinstance(at, (int, float)) for _, at in taken))


if __name__ == "__main__":
    harness.main()

#!/usr/bin/env python3
"""The page where players meet it: a phone's screen, a screen of any pixel ratio, a key let go
off the canvas, a host's page that has the keyboard, and a game file damaged on its way. One
browser for the whole file; each case opens the page anew in it."""

import io
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image, ImageChops

from tests import harness
from tests.e2e.test_page import (
    BUSY,
    SHOWN_TIMEOUT,
    Host,
    displayed,
    is_shown,
    shown_title,
    title_bounds,
    veiled,
    wait_for,
)
from tests.harness import Picture
from tests.harness.browser import descendants, end
from tests.harness.firefox import PREFERENCES, firefox_binary, user_js
from tests.harness.page import StaticServer
from tests.harness.wine import start_window_manager
from tests.harness.xserver import XServer, detached

# Phones' viewports in CSS pixels and their pixel ratios, upright and turned.
PHONES = [
    ((320, 568), 2),
    ((568, 320), 3),
    ((375, 667), 3),
    ((667, 375), 2),
    ((414, 896), 2),
    ((896, 414), 3),
]
# Pixel ratios of a desktop's screen (1.25: a laptop at 125 %; 1.1: 110 % zoom at 1), under
# a viewport of 800 x 600 CSS pixels.
RATIOS = [1.25, 1.5, 2, 3, 1.1]
# A pixel of the canvas's box: black, as the canvas is around the menu's words, where the
# page around it is dark grey (a pixel astride the edge comes out between the two).
CANVAS_BLACK = 7
# Damaged copies of a game file: (case, file, its damage).
DAMAGED = [
    ("half of pelinvort.wasm", "pelinvort.wasm", lambda b: b[: len(b) // 2]),
    ("pelinvort.wasm with 4 kB flipped", "pelinvort.wasm", lambda b: flipped(b, 4096)),
    ("half of pelinvort.data", "pelinvort.data", lambda b: b[: len(b) // 2]),
    ("pelinvort.data with 4 kB flipped", "pelinvort.data", lambda b: flipped(b, 4096)),
]


# Firefox's window on an Xvfb of its own, for real clicks and keys.
FIREFOX_WINDOW = (900, 700)
# An address bar that opens no list of sites over the page when it takes the keyboard.
QUIET_ADDRESS_BAR = {
    "browser.urlbar.suggest.topsites": False,
    "browser.urlbar.suggest.engines": False,
    "browser.urlbar.suggest.quicksuggest.sponsored": False,
    "browser.urlbar.suggest.quicksuggest.nonsponsored": False,
    "browser.newtabpage.activity-stream.default.sites": "",
}
# Added to page.js in the first-click test: what the page shows and hears, posted to its
# host now and then (a page driven by X alone has no driver to ask).
REPORTER = b"""
(function () {
  const canvas = document.getElementById("canvas"), away = document.getElementById("away");
  const heard = [];
  window.addEventListener("keydown", (e) => e.target === canvas && heard.push(e.code), true);
  setInterval(() => {
    const r = away.getBoundingClientRect();
    fetch("/report", {method: "POST", body: JSON.stringify({
      note: !away.hidden, heard, running: !!(window.Module && Module.frames && Module.frames()),
      at: [mozInnerScreenX + r.left + r.width / 2, mozInnerScreenY + r.top + r.height / 2],
    })});
  }, 100);
})();
"""
# The host's page, another site's: a field of its own that has the page's keyboard, and
# what it got posted to its host.
FIELD_HOST = """<!doctype html><html><body style='margin:0'>
<iframe src='{game}' width='480' height='360' style='border:0;display:block'></iframe>
<input id='field' autofocus><script>
field.focus();
setInterval(() => fetch('/report', {{method: 'POST', body: JSON.stringify(
  {{field: field.value, scrolled: scrollY}})}}), 100);
</script><div style='height:3000px'></div></body></html>"""


def flipped(data, size):
    """`data` with `size` bytes in its middle inverted."""
    at = (len(data) - size) // 2
    return data[:at] + bytes(b ^ 0xFF for b in data[at : at + size]) + data[at + size :]


def shot_of_screen(game):
    """The viewport as the screen shows it, in device pixels, an RGB image."""
    with Image.open(io.BytesIO(game.browser.screenshot())) as image:
        return image.convert("RGB")


def canvas_box(image):
    """(left, top, right, bottom) of the canvas's black box in `image`, or None."""
    return image.convert("L").point(lambda v: 255 if v <= CANVAS_BLACK else 0).getbbox()


def next_paint(game):
    """The page's pixel ratio, once a frame has been painted after the last change."""
    return game.script(
        "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame("
        "() => r(devicePixelRatio))));"
    )


class PageGuestTest(harness.GameTestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = cls.browser = None
        if not harness.on_page():
            return
        cls.server = StaticServer(harness.BINARY).__enter__()
        try:
            cls.browser = harness.open_browser(width=800, height=600)
        except BaseException:
            cls.server.__exit__()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        if cls.server:
            cls.server.__exit__()

    def open(self, url=None):
        """The page at `url` (the game's, by default) in the file's browser."""
        return harness.PageGame(self.browser, url or self.server.url).start()

    def emulating(self, width, height, ratio, mobile=False):
        self.browser.emulate(width, height, ratio, mobile)
        self.addCleanup(self.browser.stop_emulating)

    def host(self, **options):
        host = Host(harness.BINARY, **options).__enter__()
        self.addCleanup(host.__exit__, None, None, None)
        return host

    def menu_shown(self, game):
        """The screen once the menu's title shows on it."""

        def shown():
            image = shot_of_screen(game)
            box = canvas_box(image)
            return box and image.crop(box).convert("L").getextrema()[1] > 200 and image

        return wait_for("the menu on the screen", shown)

    @harness.only(harness.PAGE, "a phone's layout")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitWebDriver has no screen but its own")
    def test_a_phone_shows_the_whole_canvas(self):
        for (width, height), ratio in PHONES:
            with self.subTest(phone=(width, height), ratio=ratio):
                self.emulating(width, height, ratio, mobile=True)
                game = self.open()
                game.find_window()
                next_paint(game)
                image = self.menu_shown(game)
                self.assertEqual(image.size, (width * ratio, height * ratio), "not the phone's")
                left, top, right, bottom = canvas_box(image)
                shown = (right - left, bottom - top)
                # Cut by the screen's edge, the canvas would show less than its 4:3.
                self.assertLessEqual(
                    abs(shown[0] * harness.WINDOW_H - shown[1] * harness.WINDOW_W),
                    2 * harness.WINDOW_W,
                    f"the canvas shows as {shown} of the screen's {image.size}: cut",
                )
                # The room it has: as wide as the screen, or as high as it less the lines.
                self.assertTrue(
                    shown[0] >= image.size[0] - 2 or shown[1] >= image.size[1] * 0.6,
                    f"the canvas shows as {shown} of the screen's {image.size}",
                )

    @harness.only(harness.PAGE, "a screen's pixel ratio")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitWebDriver has no screen but its own")
    def test_each_canvas_pixel_is_the_same_whole_number_of_screen_pixels(self):
        game = self.open()
        game.find_window()
        title = shown_title(game)
        for ratio in RATIOS:
            with self.subTest(ratio=ratio):
                self.emulating(800, 600, ratio)
                self.assertAlmostEqual(next_paint(game), ratio, places=5)
                # A headless page may see its new ratio only as the screen is next taken.
                deadline = time.monotonic() + SHOWN_TIMEOUT
                while (uneven := self.uneven_pixels(self.menu_shown(game), title)) is not None:
                    if time.monotonic() > deadline:
                        self.fail(uneven)
                    time.sleep(0.1)

    def uneven_pixels(self, image, title):
        """What is wrong with the canvas in `image` (the screen), or None: each canvas pixel
        must be a square of the same whole number of screen pixels, showing the menu."""
        left, top, right, bottom = canvas_box(image)
        width, height = right - left, bottom - top
        whole = width // harness.WINDOW_W
        if whole < 1 or (width, height) != (whole * harness.WINDOW_W, whole * harness.WINDOW_H):
            return f"the canvas takes {width} x {height} screen pixels, not a whole number each"
        # The canvas's own picture, taken a pixel from each square and blown up again, is
        # the shot itself where each square is of one colour.
        shown = image.crop((left, top, right, bottom))
        own = shown.resize((harness.WINDOW_W, harness.WINDOW_H), Image.NEAREST)
        blocks = own.resize(shown.size, Image.NEAREST)
        uneven = ImageChops.difference(shown, blocks).getbbox()
        if uneven is not None:
            return f"canvas pixels of more than one colour in {uneven} of the canvas's box"
        if title_bounds(Picture(own)) != title:
            return "the canvas does not show the menu"
        return None

    @harness.only(harness.PAGE, "the page's keys")
    def test_a_key_let_go_off_the_canvas_counts_when_next_pressed(self):
        # On the menu, where D moves nothing, so that any deal takes the press after.
        game = self.open()
        game.find_window()
        game.focus()
        game.keydown("d")
        game.click_at(8, 8)  # the page beside the canvas
        wait_for("the canvas without the keyboard", lambda: not game.has_focus())
        game.keyup("d")
        game.focus()
        wait_for("the canvas with the keyboard", game.has_focus)
        game.start_game()
        game.key("d")
        game.wait_count(1)

    @harness.only(harness.PAGE, "the page in a host's page")
    def test_a_hosts_field_keeps_the_keyboard_while_the_game_loads(self):
        # Another site (localhost, where the game is at 127.0.0.1); its field has the
        # keyboard from the start.
        page = (
            "<!doctype html><html><body style='margin:0;background:#4080ff'>"
            f"<iframe src='{self.server.url}' width='480' height='360' "
            "style='border:0;display:block'></iframe>"
            "<input id='field' autofocus><script>field.focus();</script></body></html>"
        )
        host = self.host(pages={"index.html": page}, name="localhost")
        framed = self.open(host.url)

        wait_for(
            "the note to click to play over the game in the frame",
            lambda: veiled(Picture(shot_of_screen(framed))),
            timeout=60,
        )
        seen = framed.script("return document.activeElement.id;")
        self.assertEqual(seen, "field", "the host's field lost the keyboard")
        framed.key("a", "b", "space")
        self.assertEqual(framed.script("return field.value;"), "ab ")

    @harness.only(harness.PAGE, "the page's keyboard in another site's frame")
    @harness.only(
        harness.PAGE - {"chromium"}, "Firefox's own case; Chromium's is test_page's frame test"
    )
    @harness.only(
        harness.PAGE - {"webkit"}, "Firefox's own case; WebKit's is test_page's frame test"
    )
    def test_firefoxs_first_click_on_the_note_gives_the_game_the_keyboard(self):
        with open(os.path.join(harness.BINARY, "page.js"), "rb") as f:
            page_js = f.read() + REPORTER
        game = self.host(answers={"page.js": (200, "text/javascript", page_js)})
        host = self.host(pages={"index.html": FIELD_HOST.format(game=game.url)}, name="localhost")
        xserver = XServer(
            FIREFOX_WINDOW[0] + 100, FIREFOX_WINDOW[1] + 100, window_manager=start_window_manager
        ).start()
        self.addCleanup(xserver.stop)
        profile = tempfile.mkdtemp(prefix="pelinvort-firefox-")
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
            f.write(user_js({**PREFERENCES, **QUIET_ADDRESS_BAR}))
        env = dict(xserver.env(), MOZ_CRASHREPORTER_DISABLE="1")
        firefox = subprocess.Popen(
            [firefox_binary(), "--profile", profile, "--no-remote"]
            + ["--width", str(FIREFOX_WINDOW[0]), "--height", str(FIREFOX_WINDOW[1]), host.url],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            **detached(),
        )

        def stop():
            tree = descendants(firefox.pid) + [firefox.pid]
            firefox.send_signal(signal.SIGTERM)
            end(tree)
            firefox.wait(10)

        self.addCleanup(stop)

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=env, check=True, timeout=10)

        def last(server):
            return json.loads(server.reports[-1]) if server.reports else None

        def noted():
            seen = last(game)
            return seen and seen["running"] and seen["note"] and seen

        seen = wait_for("the game's note in the frame", noted, timeout=90)
        # The browser's keyboard in its address bar, the page's in the host's field.
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--class", "firefox"],
            env=env,
            capture_output=True,
            text=True,
            timeout=30,
        ).stdout.split()[0]
        xdotool("windowactivate", "--sync", window)
        # Escape closes the list of sites the address bar opens over the page, and leaves
        # the keyboard in it.
        xdotool("key", "ctrl+l", "Escape")
        time.sleep(0.5)
        x, y = seen["at"]
        xdotool("mousemove", str(round(x)), str(round(y)), "click", "1")
        wait_for("the note gone", lambda: not last(game)["note"])
        xdotool("key", "d", "a", "s", "w", "space")
        wait_for("the game's keys heard by the game", lambda: len(last(game)["heard"]) >= 5)
        self.assertEqual(last(game)["heard"], ["KeyD", "KeyA", "KeyS", "KeyW", "Space"])
        time.sleep(0.3)  # the host's next report
        self.assertEqual(last(host), {"field": "", "scrolled": 0}, "the keys reached the host")

    @harness.only(harness.PAGE, "the page's loading")
    def test_a_damaged_game_file_is_named_with_what_to_do(self):
        for case, name, damage in DAMAGED:
            with self.subTest(case=case):
                with open(f"{harness.BINARY}/{name}", "rb") as f:
                    body = damage(f.read())
                page = self.open(self.host(answers={name: (200, None, body)}).url)

                def said():
                    seen = displayed(page, "#status")
                    return is_shown(seen) and not BUSY.match(seen["text"]) and seen["text"]

                line = wait_for("a line on the page", said, timeout=60)
                self.assertIn(name, line)
                self.assertRegex(line, r"(?i)damaged")
                self.assertRegex(line, r"(?i)ask whoever runs this site")
                self.assertNotIn("\n", line.strip())


if __name__ == "__main__":
    harness.main()

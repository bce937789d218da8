"""The game as a web page in headless Chromium, driven as a player would: the second way
to run the game, beside a process on an XServer (`game`).

    with PageSession(site, assets) as game:   # server + browser + page, torn down after
        game.find_window()                     # the first frame is shown
        game.start_game()                      # Space, then the first game-stage line
        game.play(["d", "s"])                  # each key counted before the next
        shot = game.screenshot()               # the canvas, a Picture

`site` is the folder `scripts/web.sh build` writes. The page is served from it on
127.0.0.1 (a copy with its own data where pictures are missing or broken) and opened in
Debian's Chromium through Selenium (python3-selenium, chromium-driver). Keys go to the
canvas as real key events; the move counts are the lines the page has printed, read
from the page itself (`Module.takeLines()`), which gets them from the game's standard
output, as the console does. What a process has and a page has not (an exit status,
a close request, a stalled reader) has no meaning here: a page that shows its start-up
error stands for status 1, and that line for its standard error.
"""

import functools
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from PIL import Image

from .frames import FrameLines
from .game import make_workdir
from .picture import Picture
from .xserver import START_TIMEOUT, HarnessError

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The page's data holds the pictures and the stand-in face beside them.
FONT = "DejaVuSansCondensed-Bold.ttf"
# A page looks for its new lines this often while a test waits.
LOOK_INTERVAL = 0.02


def is_page(path):
    """True when `path` is a built page's folder rather than a binary."""
    return os.path.isfile(os.path.join(path, "index.html"))


def program(name, setting):
    """A program found through the setting `setting` or on PATH."""
    found = os.environ.get(setting) or shutil.which(name)
    if not found:
        raise HarnessError(f"{name} not found (set {setting}, or install it)")
    return found


def packed_files(site):
    """{name: bytes} of the page's data package, as the page's loader would unpack it."""
    with open(os.path.join(site, "pelinvort-data.js"), encoding="utf-8") as f:
        found = re.search(r"loadPackage\((\{.*?\})\);", f.read())
    if not found:
        raise HarnessError(f"no package list in {site}/pelinvort-data.js")
    with open(os.path.join(site, "pelinvort.data"), "rb") as f:
        data = f.read()
    return {
        entry["filename"].lstrip("/"): data[entry["start"] : entry["end"]]
        for entry in json.loads(found.group(1))["files"]
    }


def site_with(site, assets_dir, missing=(), broken=()):
    """A copy of the page whose data holds the pictures of `assets_dir` and the page's own
    face, less those `missing`, garbage in those `broken` (see make_workdir)."""
    copy = tempfile.mkdtemp(prefix="pelinvort-page-")
    shutil.copytree(site, copy, dirs_exist_ok=True)
    work = make_workdir(assets_dir, missing, broken)
    try:
        if FONT not in missing:
            with open(os.path.join(work, FONT), "wb") as f:
                f.write(b"this is not a font\n" * 8 if FONT in broken else packed_files(site)[FONT])
        subprocess.run(
            [os.path.join(ROOT, "scripts", "web-pack.sh"), work, copy],
            check=True,
            capture_output=True,
            timeout=120,
        )
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return copy


class StaticServer:
    """The folder served on 127.0.0.1 at a free port, as any static host would."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map}
    extensions_map[".wasm"] = "application/wasm"

    def log_message(self, *args):
        pass


class Browser:
    """Headless Chromium through chromedriver, with a profile of its own, gone after;
    with `console`, the console's messages are kept for the tests to read."""

    def __init__(self, width=800, height=600, console=True):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="pelinvort-chromium-")
        options = Options()
        options.binary_location = program("chromium", "PELINVORT_CHROMIUM")
        flags = [
            "--headless=new",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            # Timers in a page that is not in front are slowed; a test's page always is.
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--force-device-scale-factor=1",
            # A container's /dev/shm may be too small for the renderer's shared memory.
            "--disable-dev-shm-usage",
            f"--window-size={width},{height}",
            f"--user-data-dir={self.profile}",
        ]
        # Chromium will not start as root with its sandbox on.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            options.add_argument(flag)
        # The console's messages kept for console_lines() (a cost of its own per line).
        if console:
            options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(program("chromedriver", "PELINVORT_CHROMEDRIVER"))
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


# xdotool's key names, as the tests use them, in Selenium's words.
def _keys():
    from selenium.webdriver.common.keys import Keys

    return {
        "space": Keys.SPACE,
        "Return": Keys.RETURN,
        "Escape": Keys.ESCAPE,
        "End": Keys.END,
        "Left": Keys.ARROW_LEFT,
        "Right": Keys.ARROW_RIGHT,
        "Up": Keys.ARROW_UP,
        "Down": Keys.ARROW_DOWN,
        "ctrl": Keys.CONTROL,
        "alt": Keys.ALT,
        "shift": Keys.SHIFT,
        **{f"F{n}": getattr(Keys, f"F{n}") for n in range(1, 13)},
    }


class PageGame(FrameLines):
    """The game in a page of `browser`, opened at `url`."""

    LOOK_INTERVAL = LOOK_INTERVAL

    def __init__(self, browser, url):
        super().__init__()
        self.browser, self.url = browser, url
        self.driver = browser.driver
        self.window = None  # the canvas, once shown
        self._gone = None  # why the page stopped answering
        self._keys = _keys()
        # Milliseconds since navigation as the page printed each line (`stamps` are
        # when the harness read them).
        self.page_stamps = []

    def start(self):
        self.driver.get(self.url)
        return self

    def _script(self, code, *args):
        from selenium.common.exceptions import WebDriverException

        try:
            return self.driver.execute_script(code, *args)
        except WebDriverException as e:
            self._gone = str(e).splitlines()[0] if str(e) else type(e).__name__
            return None

    def _refresh(self):
        if self._gone:
            return
        taken = self._script(
            "return window.Module && Module.takeLines ? Module.takeLines(true) : [];"
        )
        if taken:
            with self._cond:
                self.page_stamps.extend(at for _, at in taken)
            self._add([str(line) for line, _ in taken], time.monotonic())

    def _reading(self):
        return False

    def stopped(self):
        """The line the page shows when the game stopped (a failed start), or None."""
        return self._script("return window.Module && Module.stopped ? Module.stopped() : null;")

    def alive(self):
        return not self._gone and self.stopped() is None

    @property
    def stderr(self):
        stopped = self.stopped()
        return (stopped + "\n").encode() if stopped else b""

    def wait_exit(self, timeout=START_TIMEOUT):
        """1 once the page shows that the game stopped (the start failed)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.stopped() is not None:
                return 1
            if self._gone:
                raise HarnessError(f"the page stopped answering: {self._gone}")
            time.sleep(LOOK_INTERVAL)
        raise HarnessError(f"the page did not stop within {timeout}s")

    def first_frame(self):
        """Milliseconds from navigation to the first frame shown, or None."""
        return self._script(
            "return window.Module && Module.firstFrame ? Module.firstFrame() : null;"
        )

    def find_window(self, timeout=START_TIMEOUT):
        """Waits for the game's first frame on the canvas."""
        deadline = time.monotonic() + timeout
        while self.first_frame() is None:
            if self.stopped() is not None or self._gone or time.monotonic() > deadline:
                raise HarnessError(
                    f"no frame shown within {timeout}s (page says {self.stopped()!r}, "
                    f"{self._gone or 'answering'})"
                )
            time.sleep(LOOK_INTERVAL)
        self.window = self.driver.find_element("id", "canvas")
        return self.window

    def name(self):
        return self.driver.title

    def window_shown(self):
        """True while the page shows its canvas (it hides it to show a failed start)."""
        return self._script("return !document.getElementById('canvas').hidden;")

    def geometry(self):
        """(width, height) of the canvas in CSS pixels; its own pixels must match them."""
        size = self._script(
            "const c = Module.canvas; return [c.clientWidth, c.clientHeight, c.width, c.height];"
        )
        if size[:2] != size[2:]:
            raise HarnessError(f"the canvas is {size[2:]} pixels shown at {size[:2]} CSS pixels")
        return tuple(size[:2])

    def focus(self):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).click(self.window).perform()

    def has_focus(self):
        return self._script("return document.activeElement === Module.canvas;")

    def screenshot(self):
        """The canvas as the page shows it."""
        png = self.window.screenshot_as_png
        with Image.open(io.BytesIO(png)) as image:
            image.load()
            return Picture(image.convert("RGB"))

    def page_screenshot(self, path):
        """The whole page, as a visitor sees it."""
        self.driver.save_screenshot(path)

    def console_lines(self):
        """The console's messages since the last call, as (level, text)."""
        seen = []
        for entry in self.driver.get_log("browser"):
            text = entry["message"]
            # "URL LINE:COLUMN "text"": the logged string, JSON-quoted.
            quoted = re.search(r'\d+:\d+ (".*")$', text)
            seen.append((entry["level"], json.loads(quoted.group(1)) if quoted else text))
        return seen

    def scroll(self):
        return self._script("return [window.scrollX, window.scrollY];")

    # geometry, focus and touch

    def script(self, code, *args):
        """Runs `code` as a function body in the page (`arguments` holds `args`); its result."""
        return self._script(code, *args)

    def click_at(self, x, y):
        """A left click at viewport CSS pixels (x, y)."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.actions.action_builder import ActionBuilder

        chain = ActionChains(self.driver)
        builder = ActionBuilder(self.driver)
        builder.pointer_action.move_to_location(int(x), int(y)).click()
        chain.w3c_actions = builder
        chain.perform()

    def _touch(self, points):
        if not getattr(self, "_touch_on", False):
            self.driver.execute_cdp_cmd(
                "Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1}
            )
            self._touch_on = True
        send = functools.partial(self.driver.execute_cdp_cmd, "Input.dispatchTouchEvent")
        (x, y), rest = points[0], points[1:]
        send({"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        for x, y in rest:
            send({"type": "touchMove", "touchPoints": [{"x": x, "y": y}]})
        send({"type": "touchEnd", "touchPoints": []})

    def tap(self, x, y):
        """A finger's tap at viewport CSS pixels (x, y) (the page's touch emulation on)."""
        self._touch([(x, y)])

    def swipe(self, x0, y0, x1, y1, steps=8):
        """A finger put down at (x0, y0), drawn to (x1, y1) and lifted."""
        self._touch(
            [(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) for i in range(steps + 1)]
        )

    def resize(self, width, height):
        """The viewport's size in CSS pixels."""
        for _ in range(4):
            inner = self._script("return [window.innerWidth, window.innerHeight];")
            if inner == [width, height]:
                return
            outer = self.driver.get_window_size()
            self.driver.set_window_size(
                outer["width"] + width - inner[0], outer["height"] + height - inner[1]
            )
        raise HarnessError(f"the viewport stays {inner}, not {[width, height]}")

    # keys (xdotool names: d, a, w, s, x, q, Return, space, Left, ctrl+c, ...)

    def _key(self, name):
        return self._keys.get(name, name)

    def key(self, *names):
        """Presses the keys in turn, as the focused page gets them."""
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(self.driver)
        for name in names:
            *held, last = name.split("+") if len(name) > 1 else [name]
            for k in held:
                chain.key_down(self._key(k))
            chain.send_keys(self._key(last))
            for k in reversed(held):
                chain.key_up(self._key(k))
        chain.perform()

    def keydown(self, name):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).key_down(self._key(name)).perform()

    def keyup(self, name):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).key_up(self._key(name)).perform()

    def kill(self):
        pass


class PageSession:
    """A server + a browser + the page, torn down whatever happens; pictures `missing` or
    `broken` (and the face, FONT) give the page data of its own, from `assets_dir`.
    `browser` holds Browser's options (its window's size, the console)."""

    def __init__(self, site, assets_dir=None, missing=(), broken=(), env=None, **browser):
        if env is not None:
            raise HarnessError("a page has no environment of its own")
        self.site, self.assets_dir = site, assets_dir
        self.missing, self.broken = missing, broken
        self.options = browser
        self.copy = self.server = self.browser = self.game = None

    def __enter__(self):
        try:
            folder = self.site
            if self.missing or self.broken:
                self.copy = folder = site_with(
                    self.site, self.assets_dir, self.missing, self.broken
                )
            self.server = StaticServer(folder).__enter__()
            self.browser = Browser(**self.options)
            self.game = PageGame(self.browser, self.server.url).start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.game

    def __exit__(self, *exc):
        if self.browser:
            self.browser.close()
        if self.server:
            self.server.__exit__()
        if self.copy:
            shutil.rmtree(self.copy, ignore_errors=True)

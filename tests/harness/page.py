"""The game as a web page in a browser, driven as a player would: the second way to run
the game, beside a process on an XServer (`game`).

    with PageSession(site, assets) as game:   # server + browser + page, torn down after
        game.find_window()                     # the first frame is shown
        game.start_game()                      # Space, then the first game-stage line
        game.play(["d", "s"])                  # each key counted before the next
        shot = game.screenshot()               # the canvas, a Picture

`site` is the folder `scripts/web.sh build` writes. The page is served from it on
127.0.0.1 (a copy with its own data where pictures are missing or broken) and opened in
the browser engine PELINVORT_BROWSER names (`browser`: chromium, the default, firefox or
webkit). PageGame uses only the engine-neutral `browser.Browser`. Keys go to the canvas
as real key events; the move counts are the lines the page has printed, read from the
page itself (`Module.takeLines()`), which gets them from the game's standard output, as
the console does. What the harness reads of the page is no part of it: its servers add
page_reader.js after page.js (`with_reader`), where a player's server sends page.js
alone. What a process has and a page has not (an exit status, a close request, a stalled
reader) has no meaning here: a page that shows its start-up error
stands for status 1, and that line for its standard error.
"""

import functools
import hashlib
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

from .browser import Browser, Unsupported, engine_setting, program  # noqa: F401
from .engines import open_browser
from .frames import FrameLines
from .game import make_workdir
from .picture import Picture
from .xserver import START_TIMEOUT, HarnessError

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The page's data holds the pictures and the stand-in face beside them.
FONT = "DejaVuSansCondensed-Bold.ttf"
# A page looks for its new lines this often while a test waits.
LOOK_INTERVAL = 0.02
# What the tests and benches read of a page, added to page.js as their servers send it.
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_reader.js")


def is_page(path):
    """True when `path` is a built page's folder rather than a binary."""
    return os.path.isfile(os.path.join(path, "index.html"))


def with_reader(name, body, folder):
    """`body`, the file `name` of the page in `folder`, as the harness's servers send it:
    page.js with the reader for the tests and benches after it, the service worker listing
    that page.js (see _worker_for), any other file as it is."""
    if name == "page.js":
        with open(READER, "rb") as f:
            return body + b"\n" + f.read()
    if name == "sw.js":
        with open(os.path.join(folder, "page.js"), "rb") as f:
            return _worker_for(body, with_reader("page.js", f.read(), folder))
    return body


def _worker_for(worker, page_js):
    """sw.js with `page_js`'s SHA-256 for page.js and the version made anew as
    scripts/lib/web-offline.sh makes it: the worker keeps only files that match their sums,
    and would keep nothing of a page whose page.js has the reader after it."""
    text = worker.decode("utf-8")
    listed = re.search(r"^const FILES = (\{.*?^\});$", text, re.M | re.S)
    version = re.search(r'^const VERSION = "[0-9a-f]*";$', text, re.M)
    if not listed or not version:
        raise HarnessError("sw.js lists no files and version as web-offline.sh writes them")
    files = json.loads(listed.group(1))
    if "page.js" not in files:
        return worker
    files["page.js"] = hashlib.sha256(page_js).hexdigest()
    made = "".join(f"{n}\0{d}\n" for n, d in files.items()).encode()
    text = (
        text[: version.start()]
        + f"const VERSION = {json.dumps(hashlib.sha256(made).hexdigest()[:16])};"
        + text[version.end() : listed.start()]
        + f"const FILES = {json.dumps(files, indent=2)};"
        + text[listed.end() :]
    )
    return text.encode("utf-8")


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
            [os.path.join(ROOT, "scripts", "lib", "web-pack.sh"), work, copy],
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
    extensions_map[".woff2"] = "font/woff2"

    def log_message(self, *args):
        pass

    def send_head(self):
        # page.js with the harness's reader after it, and the worker that lists it.
        name = self.path.split("?", 1)[0].lstrip("/")
        if name not in ("page.js", "sw.js"):
            return super().send_head()
        try:
            with open(os.path.join(self.directory, name), "rb") as f:
                body = with_reader(name, f.read(), self.directory)
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type", "text/javascript")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)


# xdotool's key names, as the tests use them, as WebDriver key values.
KEYS = {
    "space": "\ue00d",
    "Return": "\ue006",
    "Escape": "\ue00c",
    "Tab": "\ue004",
    "BackSpace": "\ue003",
    "Delete": "\ue017",
    "Insert": "\ue016",
    "Home": "\ue011",
    "End": "\ue010",
    "Page_Up": "\ue00e",
    "Page_Down": "\ue00f",
    "Left": "\ue012",
    "Up": "\ue013",
    "Right": "\ue014",
    "Down": "\ue015",
    "shift": "\ue008",
    "ctrl": "\ue009",
    "alt": "\ue00a",
    "super": "\ue03d",
    "plus": "+",
    "minus": "-",
    "equal": "=",
    **{f"F{n}": chr(0xE031 + n - 1) for n in range(1, 13)},
}


class PageGame(FrameLines):
    """The game in a page of `browser` (a browser.Browser), opened at `url`."""

    LOOK_INTERVAL = LOOK_INTERVAL
    CANVAS = "canvas"

    def __init__(self, browser, url):
        super().__init__()
        self.browser, self.url = browser, url
        # Selenium's session, for callers that still reach it (None in other engines).
        self.driver = getattr(browser, "driver", None)
        self.window = None  # the canvas's id, once shown
        self._gone = None  # why the page stopped answering
        # Milliseconds since navigation as the page printed each line (`stamps` are
        # when the harness read them).
        self.page_stamps = []

    @property
    def engine(self):
        return self.browser.engine

    def start(self):
        self.browser.open(self.url)
        return self

    def script(self, code, *args):
        """Runs `code` as a function body in the page (`arguments` holds `args`); its
        result, or None once the page stopped answering (said by `alive()`)."""
        try:
            return self.browser.script(code, *args)
        except HarnessError as e:
            self._gone = str(e) or type(e).__name__
            return None

    _script = script

    def _refresh(self):
        if self._gone:
            return
        taken = self.script(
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
        return self.script("return window.Module && Module.stopped ? Module.stopped() : null;")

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
        return self.script(
            "return window.Module && Module.firstFrame ? Module.firstFrame() : null;"
        )

    def find_window(self, timeout=START_TIMEOUT):
        """Waits for the game's first frame on the canvas."""
        deadline = time.monotonic() + timeout
        while self.first_frame() is None:
            if self.stopped() is not None or self._gone or time.monotonic() > deadline:
                raise HarnessError(
                    f"no frame shown within {timeout}s in {self.engine} (page says "
                    f"{self.stopped()!r}, {self._gone or 'answering'})"
                )
            time.sleep(LOOK_INTERVAL)
        self.window = self.CANVAS
        return self.window

    def name(self):
        return self.script("return document.title;")

    def window_shown(self):
        """True while the page shows its canvas (it hides it to show a failed start)."""
        return self.script("return !document.getElementById('canvas').hidden;")

    def geometry(self):
        """(width, height) of the canvas in CSS pixels; its own pixels must match them."""
        size = self.script(
            "const c = Module.canvas; return [c.clientWidth, c.clientHeight, c.width, c.height];"
        )
        if size[:2] != size[2:]:
            raise HarnessError(f"the canvas is {size[2:]} pixels shown at {size[:2]} CSS pixels")
        return tuple(size[:2])

    def has_focus(self):
        return self.script("return document.activeElement === Module.canvas;")

    def screenshot(self):
        """The canvas as the page shows it."""
        return _picture(self.browser.screenshot(self.CANVAS))

    def page_screenshot(self, path):
        """The whole page, as a visitor sees it."""
        with open(path, "wb") as f:
            f.write(self.browser.screenshot())

    def console_lines(self):
        """The console's messages since the last call, as (level, text); the page must be
        opened with `console=True`."""
        return self.browser.console()

    def scroll(self):
        return self.script("return [window.scrollX, window.scrollY];")

    # geometry, focus and touch

    def focus(self):
        """A click in the middle of the canvas."""
        x, y = self.script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];",
            self.CANVAS,
        )
        self.click_at(x, y)

    def click_at(self, x, y):
        """A left click at viewport CSS pixels (x, y)."""
        self.browser.click(x, y)

    def tap(self, x, y):
        """A finger's tap at viewport CSS pixels (x, y); harness.Unsupported in an engine
        without touch."""
        self.browser.touch([(x, y)])

    def swipe(self, x0, y0, x1, y1, steps=8):
        """A finger put down at (x0, y0), drawn to (x1, y1) and lifted."""
        self.browser.touch(
            [(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) for i in range(steps + 1)]
        )

    def resize(self, width, height):
        """The viewport's size in CSS pixels."""
        self.browser.resize(width, height)

    def cover(self):
        """Another tab in front of the page's; `uncover()` brings the page's back."""
        self.browser.cover()

    def uncover(self):
        self.browser.uncover()

    # keys (xdotool names: d, a, w, s, x, q, Return, space, Left, ctrl+c, ...)

    def key(self, *names):
        """Presses the keys in turn, as the focused page gets them."""
        actions = []
        for name in names:
            *held, last = name.split("+") if len(name) > 1 else [name]
            held = [KEYS.get(k, k) for k in held]
            last = KEYS.get(last, last)
            actions += [("down", k) for k in held] + [("down", last), ("up", last)]
            actions += [("up", k) for k in reversed(held)]
        self.browser.keys(actions)

    def keydown(self, name):
        self.browser.keys([("down", KEYS.get(name, name))])

    def keyup(self, name):
        self.browser.keys([("up", KEYS.get(name, name))])

    def kill(self):
        pass


def _picture(png):
    with Image.open(io.BytesIO(png)) as image:
        image.load()
        return Picture(image.convert("RGB"))


class PageSession:
    """A server + a browser + the page, torn down whatever happens; pictures `missing` or
    `broken` (and the face, FONT) give the page data of its own, from `assets_dir`.
    `browser` holds Browser's options: `width`, `height` (the viewport's), `console`, and
    `engine` (default: the setting PELINVORT_BROWSER)."""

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
            self.browser = open_browser(**self.options)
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

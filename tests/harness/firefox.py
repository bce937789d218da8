"""Headless Firefox for the page's tests, driven over WebDriver BiDi, which Firefox serves
itself (Debian has no geckodriver).

    browser = FirefoxBrowser(800, 600, console=True)
    try:
        browser.open(url)                          # the document loaded
        browser.script("return Module.firstFrame();")
        browser.keys([("down", " "), ("up", " ")])
        png = browser.screenshot("canvas")         # the element's box, PNG
    finally:
        browser.close()                            # Firefox and its profile gone

Firefox (`PELINVORT_FIREFOX`, else firefox-esr or firefox on PATH) runs with a fresh
profile whose user.js keeps it off the network it cannot reach (first-run pages,
telemetry, updates, safe browsing, captive portal, remote settings) and leaves its timers
as a player's are. It listens on a port of its own choosing, which it prints; the
connection (python3-websockets, asyncio) runs on a private event loop in a thread of its
own, so callers stay synchronous. Every wait has a deadline and ends in HarnessError.
Firefox's remote agent sets preferences of its own as it starts (the window counted as in
front, no hang reports, no input delay on a new page); none of them touches timers.

A phone's screen (`emulate(..., mobile=True)`) needs preferences read as Firefox starts:
a second Firefox, started at the first phone and kept until close(), takes the commands
until `stop_emulating()`. It heeds the page's viewport meta tag, as Firefox for Android
does, so that the document may be laid out wider than the screen, and its screenshots are
of the visual viewport, the part of the page the screen shows.
"""

import asyncio
import base64
import concurrent.futures
import io
import itertools
import json
import math
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from PIL import Image

from .browser import Browser
from .private_home import PrivateHome
from .xserver import HarnessError, detached

# A fresh profile's first start on a slow, busy machine takes far longer than here.
START_TIMEOUT = 60.0
# One command's answer (a navigation that loads the page included).
COMMAND_TIMEOUT = 60.0
# Firefox's own way out, before it is killed.
CLOSE_TIMEOUT = 15.0
# While waiting for an answer, whether Firefox still runs is checked this often.
POLL = 0.1
# A swipe moves through points this far apart at most between two given ones, each move
# this long, so that the page sees a finger moving rather than jumping.
SWIPE_STEP_PX = 20
SWIPE_STEP_MS = 16

# More than Firefox's toolbars take above the page.
TOOLBARS = 150

LISTENING = re.compile(r"WebDriver BiDi listening on (ws://\S+)")

PREFERENCES = {
    # No first-run, welcome or what's-new pages; no default-browser question.
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "startup.homepage_welcome_url": "about:blank",
    "startup.homepage_welcome_url.additional": "",
    "browser.aboutwelcome.enabled": False,
    "trailhead.firstrun.didSeeAboutWelcome": True,
    "datareporting.policy.firstRunURL": "",
    "browser.newtabpage.enabled": False,
    "browser.sessionstore.resume_from_crash": False,
    "toolkit.startup.max_resumed_crashes": -1,
    "browser.tabs.warnOnClose": False,
    "browser.warnOnQuit": False,
    # Telemetry, studies and experiments.
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.usage.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.archive.enabled": False,
    "toolkit.telemetry.server": "data:,",
    "toolkit.telemetry.newProfilePing.enabled": False,
    "toolkit.telemetry.shutdownPingSender.enabled": False,
    "toolkit.telemetry.firstShutdownPing.enabled": False,
    "toolkit.telemetry.updatePing.enabled": False,
    "toolkit.telemetry.bhrPing.enabled": False,
    "app.normandy.enabled": False,
    "app.normandy.api_url": "",
    "app.shield.optoutstudies.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "browser.discovery.enabled": False,
    "browser.ping-centre.telemetry": False,
    "browser.newtabpage.activity-stream.feeds.telemetry": False,
    "browser.newtabpage.activity-stream.telemetry": False,
    "browser.newtabpage.activity-stream.feeds.system.topstories": False,
    "browser.newtabpage.activity-stream.feeds.section.topstories": False,
    "browser.newtabpage.activity-stream.showSponsored": False,
    "browser.newtabpage.activity-stream.showSponsoredTopSites": False,
    "browser.topsites.contile.enabled": False,
    "extensions.pocket.enabled": False,
    "browser.crashReports.unsubmittedCheck.enabled": False,
    "browser.tabs.crashReporting.sendReport": False,
    # Updates: the browser's, its add-ons', its search engines', its media plug-ins'.
    "app.update.disabledForTesting": True,
    "app.update.auto": False,
    "app.update.checkInstallTime": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "extensions.blocklist.enabled": False,
    "browser.search.update": False,
    "browser.region.update.enabled": False,
    "browser.region.network.url": "",
    "media.gmp-manager.updateEnabled": False,
    "media.gmp-manager.url": "data:,",
    # Safe browsing's lists and download checks.
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    # Connectivity probes, the captive portal's included; no DNS over HTTPS, no guesses.
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.trr.mode": 5,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
    "security.OCSP.enabled": 0,
    "dom.push.connection.enabled": False,
    "geo.provider.network.url": "",
    "identity.fxaccounts.enabled": False,
    # Remote settings, and what would fetch models or lists through them.
    "services.settings.server": "data:,#remote-settings-dummy/v1",
    "browser.translations.enable": False,
    "browser.ml.enable": False,
    # One CSS pixel is one screen pixel, as the screenshots assume.
    "layout.css.devPixelsPerPx": "1.0",
}

# A phone's browser besides: the page's viewport meta tag heeded, as Firefox for Android
# heeds it, and scroll bars drawn over the page, taking no room, as a phone's are.
PHONE_PREFERENCES = {
    "dom.meta-viewport.enabled": True,
    "ui.useOverlayScrollbars": 1,
}
# The phone's window: room for any phone's viewport, upright or turned.
PHONE_WINDOW = (1000, 1000)
# A page as wide as the phone's viewport, whatever that is; and one wider than any phone's,
# which a phone lays out wider than its screen, the screen showing the page's left part.
FITTING_PAGE = "data:text/html,<meta name=viewport content='width=device-width'>"
WIDE_PAGE = (
    "data:text/html,<!doctype html>"
    "<meta name=viewport content='width=device-width, initial-scale=1'>"
    "<body style='margin:0'><div style='width:2000px;height:10px'></div>"
)


def firefox_binary():
    """Firefox as the setting PELINVORT_FIREFOX names it, or Debian's, or one on PATH."""
    found = (
        os.environ.get("PELINVORT_FIREFOX")
        or shutil.which("firefox-esr")
        or shutil.which("firefox")
    )
    if not found:
        raise HarnessError("Firefox not found (set PELINVORT_FIREFOX, or install firefox-esr)")
    if not os.access(found, os.X_OK):
        raise HarnessError(f"Firefox at {found} is not a program that can run")
    return found


def missing_tools():
    """[(program or module, Debian package)] this back end needs and the machine lacks."""
    missing = []
    try:
        firefox_binary()
    except HarnessError:
        missing.append(("firefox-esr", "firefox-esr"))
    try:
        import websockets  # noqa: F401
    except ImportError:
        missing.append(("websockets", "python3-websockets"))
    return missing


def user_js(preferences):
    return "".join(
        f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in preferences.items()
    )


def to_local(value):
    """A Python value as BiDi's local value, for a script's arguments."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        if isinstance(value, float) and not math.isfinite(value):
            special = "NaN" if math.isnan(value) else ("Infinity" if value > 0 else "-Infinity")
            return {"type": "number", "value": special}
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [to_local(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[str(k), to_local(v)] for k, v in value.items()]}
    raise HarnessError(f"a script cannot be given {type(value).__name__} {value!r}")


NUMBERS = {"NaN": math.nan, "-0": -0.0, "Infinity": math.inf, "-Infinity": -math.inf}


def from_remote(remote):
    """BiDi's remote value as plain Python: what JSON would carry (undefined as None)."""
    kind = remote.get("type")
    value = remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return value
    if kind == "number":
        return NUMBERS.get(value, value) if isinstance(value, str) else value
    if kind == "bigint":
        return int(value)
    if kind in ("array", "set"):
        return [from_remote(v) for v in value or []]
    if kind in ("object", "map"):
        return {
            (k if isinstance(k, str) else str(from_remote(k))): from_remote(v)
            for k, v in value or []
        }
    if kind == "date":
        return value
    raise HarnessError(f"the page's script returned a {kind}, which has no plain value")


class _Connection:
    """The BiDi socket on its own event loop and thread: commands matched to their answers,
    events handed to their handlers (on that thread). `gone()` says why Firefox is gone,
    or None while it runs."""

    def __init__(self, url, gone, timeout):
        import websockets

        self._websockets = websockets
        self.gone = gone
        self.ids = itertools.count(1)
        self.pending = {}
        self.handlers = {}
        self.closed = None  # why the socket closed
        self.socket = self.reader = None
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(
            target=self.loop.run_forever, name="firefox-bidi", daemon=True
        )
        self.thread.start()
        try:
            self._wait(self._open(url), "the connection to Firefox", timeout)
        except BaseException:
            self.close()
            raise

    async def _open(self, url):
        self.socket = await self._websockets.connect(
            url,
            open_timeout=None,  # the caller's deadline holds
            # No pings: a busy Firefox late with a pong is not a dead one; gone() says that.
            ping_interval=None,
            max_size=None,  # screenshots
            max_queue=None,
            close_timeout=2,
        )
        self.reader = self.loop.create_task(self._read())

    async def _read(self):
        try:
            async for text in self.socket:
                message = json.loads(text)
                if message.get("type") == "event":
                    handler = self.handlers.get(message.get("method"))
                    if handler:
                        handler(message.get("params", {}))
                    continue
                waiting = self.pending.pop(message.get("id"), None)
                if waiting and not waiting.done():
                    waiting.set_result(message)
            self.closed = "Firefox closed the connection"
        except Exception as e:  # the socket broke: every waiting command hears it
            self.closed = f"the connection to Firefox broke: {e!r}"
        finally:
            for waiting in self.pending.values():
                if not waiting.done():
                    waiting.set_exception(ConnectionError(self.closed))
            self.pending.clear()

    async def _command(self, method, params):
        if self.closed:
            raise ConnectionError(self.closed)
        key = next(self.ids)
        answer = self.loop.create_future()
        self.pending[key] = answer
        try:
            await self.socket.send(json.dumps({"id": key, "method": method, "params": params}))
            return await answer
        finally:
            self.pending.pop(key, None)

    def _wait(self, coroutine, what, timeout):
        if self.loop.is_closed():
            coroutine.close()
            raise HarnessError(f"{what}: the connection to Firefox was closed")
        future = asyncio.run_coroutine_threadsafe(coroutine, self.loop)
        deadline = time.monotonic() + timeout
        while True:
            try:
                return future.result(timeout=POLL)
            except concurrent.futures.TimeoutError:
                pass
            except Exception as e:  # the socket closed or broke, or never opened
                raise HarnessError(f"{what}: {self.gone() or repr(e)}") from None
            why = self.gone()
            if why or time.monotonic() > deadline:
                future.cancel()
                raise HarnessError(f"{what}: {why or f'no answer within {timeout}s'}")

    def command(self, method, params, timeout=COMMAND_TIMEOUT):
        """The command's result; an error Firefox answers raises HarnessError with it."""
        answer = self._wait(self._command(method, params), f"Firefox's {method}", timeout)
        if answer.get("type") == "error":
            raise HarnessError(
                f"Firefox refused {method}: {answer.get('error')}: {answer.get('message')}"
            )
        return answer.get("result", {})

    def close(self):
        async def shut():
            if self.socket:
                await self.socket.close()
            if self.reader:
                await self.reader

        if self.thread.is_alive():
            try:
                asyncio.run_coroutine_threadsafe(shut(), self.loop).result(CLOSE_TIMEOUT)
            except Exception:  # already broken: nothing left to say goodbye to
                pass
            self.loop.call_soon_threadsafe(self.loop.stop)
            self.thread.join(CLOSE_TIMEOUT)
        if not self.thread.is_alive():
            self.loop.close()


class _Firefox:
    """One headless Firefox: its process, its profile and its one tab, all gone after
    close(); `logged`, if given, hears each console message."""

    def __init__(self, width, height, preferences, logged=None):
        # Its home and temporary folder of its own (~/.mozilla, ~/Downloads, dconf), the
        # profile and its log in it.
        self.home = PrivateHome("firefox")
        self.root = self.home.root
        self.profile = os.path.join(self.root, "profile")
        self.log = os.path.join(self.root, "firefox.log")
        self.process = self.connection = self.context = None
        try:
            self._start(width, height, preferences, logged)
        except BaseException:
            self.close()
            raise

    def _start(self, width, height, preferences, logged):
        os.mkdir(self.profile)
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as f:
            f.write(user_js(preferences))
        env = dict(
            self.home.env(),
            MOZ_CRASHREPORTER_DISABLE="1",
            # The window headless Firefox makes, with room for its toolbars around a
            # viewport of the size asked for (set by FirefoxBrowser).
            MOZ_HEADLESS_WIDTH=str(width),
            MOZ_HEADLESS_HEIGHT=str(height + TOOLBARS),
        )
        with open(self.log, "wb") as log:
            binary = firefox_binary()
            try:
                self.process = subprocess.Popen(
                    [
                        binary,
                        "--headless",
                        "--remote-debugging-port=0",
                        "--profile",
                        self.profile,
                        "--no-remote",
                        "about:blank",
                    ],
                    stdin=subprocess.DEVNULL,
                    stdout=log,
                    stderr=subprocess.STDOUT,
                    env=env,
                    **detached(),
                )
            except OSError as e:
                raise HarnessError(f"Firefox at {binary} did not start: {e}") from e
        url = self._listening()
        self.connection = _Connection(url + "/session", self._gone, START_TIMEOUT)
        self.command("session.new", {"capabilities": {}}, START_TIMEOUT)
        tree = self.command("browsingContext.getTree", {"maxDepth": 0})
        if not tree.get("contexts"):
            raise HarnessError("Firefox started without a tab")
        self.context = tree["contexts"][0]["context"]
        if logged:
            self.connection.handlers["log.entryAdded"] = logged
            self.command("session.subscribe", {"events": ["log.entryAdded"]})

    def command(self, method, params, timeout=COMMAND_TIMEOUT):
        return self.connection.command(method, params, timeout)

    def _listening(self):
        """The BiDi address Firefox prints once it listens."""
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            found = LISTENING.search(self._output())
            if found:
                return found.group(1)
            why = self._gone()
            if why:
                raise HarnessError(f"Firefox did not start: {why}")
            if time.monotonic() > deadline:
                raise HarnessError(
                    f"Firefox did not listen for WebDriver BiDi within {START_TIMEOUT}s; "
                    f"it printed: {self._tail()}"
                )
            time.sleep(POLL)

    def _output(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _tail(self, lines=6):
        return " | ".join(self._output().strip().splitlines()[-lines:]) or "nothing"

    def _gone(self):
        """Why Firefox stopped, or None while it runs."""
        status = self.process.poll()
        if status is None:
            return None
        return f"Firefox exited with status {status}; its last words: {self._tail()}"

    def close(self):
        try:
            asked = False
            live = self.connection and not self.connection.closed
            if live and not self.connection.loop.is_closed() and self.process.poll() is None:
                try:
                    self.connection.command("browser.close", {}, CLOSE_TIMEOUT)
                except HarnessError:
                    pass  # it may go before it answers
                asked = True
            if self.connection:
                self.connection.close()
            if self.process:
                self._end(asked)
        finally:
            self.home.close()

    def _end(self, asked):
        """Firefox ended (given time to end itself when `asked`, or else told to at once),
        killed if it lingers, and every process it started with it."""
        for number in (None, signal.SIGTERM, signal.SIGKILL):
            if number is None and not asked:
                continue
            if number:
                _signal([self.process.pid], number)
            try:
                self.process.wait(CLOSE_TIMEOUT)
                break
            except subprocess.TimeoutExpired:
                pass
        for number in (None, signal.SIGKILL):
            if number:
                _signal(self._left(), number)
            deadline = time.monotonic() + CLOSE_TIMEOUT
            while self._left() and time.monotonic() < deadline:
                time.sleep(POLL)
        if self.process.poll() is None or self._left():
            raise HarnessError(f"Firefox's processes outlived SIGKILL: {self._left()}")

    def _left(self):
        """Firefox's processes still running: its process group (a session of its own),
        and the crash helper it starts in another."""
        leader = str(self.process.pid).encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat", "rb") as f:
                    state, _, group = f.read().rsplit(b")", 1)[1].split()[:3]
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            helper = os.path.basename(argv[0]) == b"crashhelper" and argv[1:2] == [leader]
            # A zombie is gone already, waiting only for its reaper.
            if (group == leader or helper) and state != b"Z":
                found.append(int(name))
        return found


class FirefoxBrowser(Browser):
    """Headless Firefox with one tab, a profile of its own, gone after close(); with
    `console`, the console's messages are kept for console(). A phone's screen
    (`emulate(..., mobile=True)`) is a second Firefox, started when first asked for and
    kept for the next, that lays a page out as Firefox for Android does."""

    engine = "firefox"

    def __init__(self, width=800, height=600, console=False):
        self._messages = []
        self._lock = threading.Lock()
        self._logging = self._logged if console else None
        self.desktop = self.phone = None
        try:
            self.desktop = self.on = _Firefox(width, height, PREFERENCES, self._logging)
            self.resize(width, height)
        except BaseException:
            self.close()
            raise

    def open(self, url):
        self.on.command(
            "browsingContext.navigate", {"context": self.on.context, "url": url, "wait": "complete"}
        )

    def script(self, code, *args):
        result = self.on.command(
            "script.callFunction",
            {
                "functionDeclaration": "function () {\n" + code + "\n}",
                "arguments": [to_local(a) for a in args],
                "target": {"context": self.on.context},
                # As WebDriver's own execute-script does: a promise is waited for.
                "awaitPromise": True,
                "resultOwnership": "none",
                "serializationOptions": {"maxDomDepth": 0, "maxObjectDepth": None},
            },
        )
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise HarnessError(
                f"the page's script failed at line {details.get('lineNumber')}: "
                f"{details.get('text')}"
            )
        return from_remote(result.get("result", {}))

    def _perform(self, source):
        self.on.command("input.performActions", {"context": self.on.context, "actions": [source]})

    def keys(self, actions):
        steps = []
        for kind, key in actions:
            if kind not in ("down", "up"):
                raise HarnessError(f"a key goes down or up, not {kind!r}")
            steps.append({"type": "keyDown" if kind == "down" else "keyUp", "value": key})
        self._perform({"type": "key", "id": "keyboard", "actions": steps})

    @staticmethod
    def _move(x, y, duration=0):
        return {
            "type": "pointerMove",
            "x": round(x),
            "y": round(y),
            "origin": "viewport",
            "duration": duration,
        }

    def _pointer(self, name, kind, steps):
        self._perform(
            {"type": "pointer", "id": name, "parameters": {"pointerType": kind}, "actions": steps}
        )

    def click(self, x, y):
        press = [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
        self._pointer("mouse", "mouse", [self._move(x, y)] + press)

    def touch(self, points):
        points = list(points)
        if not points:
            raise HarnessError("a touch needs a point")
        steps = [self._move(*points[0]), {"type": "pointerDown", "button": 0}]
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            count = max(1, math.ceil(math.hypot(x1 - x0, y1 - y0) / SWIPE_STEP_PX))
            for i in range(1, count + 1):
                f = i / count
                steps.append(self._move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, SWIPE_STEP_MS))
        steps.append({"type": "pointerUp", "button": 0})
        self._pointer("finger", "touch", steps)

    def screenshot(self, element_id=None):
        params = {"context": self.on.context, "origin": "viewport"}
        box = None
        if element_id is None and self.on is self.phone:
            # What the phone's screen shows: the visual viewport, where the driver's
            # viewport is the layout's, as wide as the page.
            x, y, width, height = self.script(
                "const v = visualViewport; return [v.pageLeft, v.pageTop, v.width, v.height];"
            )
            params["origin"] = "document"
            params["clip"] = {"type": "box", "x": x, "y": y, "width": width, "height": height}
        elif element_id is not None:
            box = self.script(
                "const e = document.getElementById(arguments[0]);"
                "if (!e) return null;"
                "const r = e.getBoundingClientRect();"
                "return [r.x, r.y, r.width, r.height];",
                element_id,
            )
            if box is None:
                raise HarnessError(f"the page has no element {element_id!r}")
            x, y, width, height = box
            params["clip"] = {"type": "box", "x": x, "y": y, "width": width, "height": height}
        result = self.on.command("browsingContext.captureScreenshot", params)
        png = base64.b64decode(result["data"])
        if box is not None:
            with Image.open(io.BytesIO(png)) as image:
                size = image.size
            # A box off whole pixels comes out a pixel smaller or larger.
            if abs(size[0] - box[2]) > 1 or abs(size[1] - box[3]) > 1:
                raise HarnessError(
                    f"the screenshot of {element_id!r} is {size[0]} x {size[1]} pixels, its box "
                    f"{box[2]} x {box[3]} CSS pixels at ({box[0]}, {box[1]}): off the viewport, "
                    "or a pixel ratio other than 1"
                )
        return png

    def cover(self):
        created = self.on.command("browsingContext.create", {"type": "tab"})
        self.cover_tab = created["context"]

    def uncover(self):
        self.on.command("browsingContext.close", {"context": self.cover_tab})
        self.on.command("browsingContext.activate", {"context": self.on.context})

    def resize(self, width, height):
        self.size = (width, height)
        self._viewport(width, height, None)

    def _viewport(self, width, height, ratio):
        self.on.command(
            "browsingContext.setViewport",
            {
                "context": self.on.context,
                "viewport": {"width": width, "height": height},
                "devicePixelRatio": ratio,
            },
        )

    def emulate(self, width, height, ratio, mobile=False):
        if mobile:
            if self.phone is None:
                self.phone = _Firefox(
                    *PHONE_WINDOW, {**PREFERENCES, **PHONE_PREFERENCES}, self._logging
                )
            self.on = self.phone
            try:
                # The driver waits for the window's inner size to be the one asked for,
                # which a page wider than the phone widens: one that fits is shown meanwhile.
                self.open(FITTING_PAGE)
                self._viewport(width, height, ratio)
                self._laid_out_as_a_phone(width, height, ratio)
            except BaseException:
                # The desktop's browser again for what follows, as if never asked.
                self.on = self.desktop
                raise
        else:
            self._leave_phone()
            self._viewport(width, height, ratio)

    def _laid_out_as_a_phone(self, width, height, ratio):
        """HarnessError unless a page wider than the screen is laid out as a phone lays it
        out: wider than the layout viewport, which is the screen's size, as is the visual
        viewport, at the screen's pixel ratio."""
        self.open(WIDE_PAGE)
        seen = self.script(
            "const e = document.documentElement, v = visualViewport;"
            "return [innerWidth, e.clientWidth, e.clientHeight, v.width, v.height,"
            " devicePixelRatio];"
        )
        if not (seen[0] > width and seen[1:] == [width, height, width, height, ratio]):
            raise HarnessError(
                f"firefox lays a page out as a desktop does, not as a phone of {width} x "
                f"{height} at {ratio}: [innerWidth, clientWidth, clientHeight, visual "
                f"viewport's width, height, devicePixelRatio] {seen}"
            )

    def stop_emulating(self):
        self._leave_phone()
        self._viewport(*self.size, None)

    def _leave_phone(self):
        if self.on is self.phone:
            # Its page stopped, so that it takes no time from the rest.
            self.open("about:blank")
            self.on = self.desktop

    def _logged(self, entry):
        level = {"error": "SEVERE", "warn": "WARNING", "debug": "DEBUG"}.get(
            entry.get("level"), "INFO"
        )
        with self._lock:
            self._messages.append((level, entry.get("text") or ""))

    def console(self):
        with self._lock:
            seen, self._messages = self._messages, []
        return seen

    def close(self):
        try:
            if self.phone:
                self.phone.close()
        finally:
            if self.desktop:
                self.desktop.close()


def _signal(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass

"""The browsers a page is tested in, behind one small interface (`Browser`), and what the
engines driven through Selenium share.

    with engines.open_browser(width=800, height=600) as browser:   # PELINVORT_BROWSER's
        browser.open(url)
        browser.script("return document.title;")
        browser.keys([("down", " "), ("up", " ")])
        png = browser.screenshot("canvas")

The engines: `chromium` (the default; Debian's chromium and chromium-driver, through
python3-selenium), `webkit` (WebKitGTK's MiniBrowser through WebKitWebDriver, from
webkit2gtk-driver, on an Xvfb of its own: MiniBrowser has no headless mode) and `firefox`
(firefox-esr over WebDriver BiDi with python3-websockets: `firefox.FirefoxBrowser`). Each
is run as a player's browser is: a fresh profile, no extra logging, timers throttled as the
browser throttles them. `console=True` keeps the console's messages for `console()`, at a
cost of its own per message, so only a test of the console asks for it.
"""

import os
import shutil
import signal
import time

from .xserver import HarnessError

SETTING = "PELINVORT_BROWSER"
ENGINES = ("chromium", "firefox", "webkit")
DEFAULT_ENGINE = "chromium"
# How long a closed browser's processes may take to end before they are killed.
END_TIMEOUT = 10.0


class Unsupported(HarnessError):
    """What this engine's driver cannot do (a touch in WebKitGTK, say)."""


def engine_setting():
    """The engine PELINVORT_BROWSER names, `chromium` if it names none."""
    engine = os.environ.get(SETTING) or DEFAULT_ENGINE
    if engine not in ENGINES:
        raise HarnessError(f"{SETTING}={engine}: not one of {', '.join(ENGINES)}")
    return engine


def program(name, setting, *others):
    """The program the setting `setting` names, else `name` on PATH or the first of
    `others` (paths or names) found."""
    named = os.environ.get(setting)
    for candidate in [named] if named else [name, *others]:
        found = shutil.which(candidate)
        if found:
            return found
    if named:
        raise HarnessError(f"{setting}={named}: no such program")
    raise HarnessError(f"{name} not found (set {setting}, or install it)")


class Browser:
    """One live browser with one page (tab), `width` x `height` its viewport's size in CSS
    pixels: a back end's class opens one (`engines.open_browser` picks the back end)."""

    engine = None

    def __init__(self, width=800, height=600, console=False):
        raise NotImplementedError(f"{type(self).__name__}: open one with engines.open_browser()")

    def open(self, url):
        """Navigates the tab to `url`; returns once the document is loaded."""
        raise NotImplementedError

    def script(self, code, *args):
        """Runs `code` as a function body in the page (`arguments` holds `args`) and
        returns its JSON-able result; HarnessError if the page or browser fails it."""
        raise NotImplementedError

    def keys(self, actions):
        """[("down" | "up", key)], key a WebDriver key value: one character, or one of
        selenium's Keys ("\\ue004" for Tab)."""
        raise NotImplementedError

    def click(self, x, y):
        """A left mouse click at viewport CSS pixels (x, y)."""
        raise NotImplementedError

    def touch(self, points):
        """A touch along [(x, y), ...] in viewport CSS pixels: a tap for one point, a
        swipe for more; Unsupported where the engine's driver has no touch."""
        raise Unsupported(f"{self.engine}: no touch")

    def screenshot(self, element_id=None):
        """PNG bytes of the element's box, or of the viewport."""
        raise NotImplementedError

    def resize(self, width, height):
        """The viewport's size, in CSS pixels."""
        raise NotImplementedError

    def emulate(self, width, height, ratio, mobile=False):
        """A screen of `ratio` device pixels a CSS pixel under a viewport of `width` x
        `height` CSS pixels, laid out as a phone lays a page out (its viewport meta tag
        heeded) when `mobile`, until `stop_emulating()`; screenshots then come in device
        pixels. Unsupported where the engine's driver cannot."""
        raise Unsupported(f"{self.engine}: no screen of another pixel ratio")

    def stop_emulating(self):
        """The browser's own screen again."""

    def console(self):
        """[(level, text)] of the console's messages since the last call: "INFO" for
        console.log, "SEVERE" for console.error. Needs `console=True`."""
        raise Unsupported(f"{self.engine}: no console")

    def cover(self):
        """Another tab opened in front of the page's, in the same window, as a player
        switches tabs; `uncover()` closes it and brings the page's back."""
        raise Unsupported(f"{self.engine}: no tabs")

    def uncover(self):
        raise Unsupported(f"{self.engine}: no tabs")

    def close(self):
        """The browser, its driver and its profile gone."""
        raise NotImplementedError

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SeleniumBrowser(Browser):
    """What the engines driven through Selenium share: the subclass starts `self.service`
    (the driver's process) and `self.driver` (a WebDriver session) in its constructor;
    `close()` ends both, removes `self.profile` and `self.home` (the browser's home: a
    `PrivateHome`) and calls `_cleanup()`."""

    def __init__(self, width=800, height=600, console=False):
        self.console_on = console
        self.service = self.driver = self.profile = self.home = None

    @property
    def pid(self):
        """The driver's process: the browser's processes are its descendants."""
        return self.service.process.pid

    def _errors(self):
        from selenium.common.exceptions import WebDriverException

        return WebDriverException

    def _starting(self, start):
        """Runs `start()`, which starts the driver's session; on a failure everything started
        so far is closed and the failure said as a HarnessError."""
        try:
            start()
        except Exception as e:
            self.close()
            if isinstance(e, HarnessError):
                raise
            raise HarnessError(f"{self.engine} did not start: {str(e).strip()}") from e

    def _do(self, what, *args):
        try:
            return what(*args)
        except self._errors() as e:
            text = str(e).strip().splitlines()
            raise HarnessError(
                f"{self.engine}: {text[0] if text else type(e).__name__}".strip()
            ) from e

    def open(self, url):
        self._do(self.driver.get, url)

    def script(self, code, *args):
        return self._do(self.driver.execute_script, code, *args)

    def keys(self, actions):
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(self.driver)
        for how, key in actions:
            if how == "down":
                chain.key_down(key)
            elif how == "up":
                chain.key_up(key)
            else:
                raise HarnessError(f"no key action {how!r}")
        self._do(chain.perform)

    def click(self, x, y):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder

        builder = ActionBuilder(self.driver)
        builder.pointer_action.move_to_location(int(x), int(y)).click()
        self._do(builder.perform)

    def screenshot(self, element_id=None):
        if element_id is None:
            return self._do(self.driver.get_screenshot_as_png)
        element = self._do(self.driver.find_element, "id", element_id)
        return self._do(lambda: element.screenshot_as_png)

    def cover(self):
        self.page_tab = self._do(lambda: self.driver.current_window_handle)
        self._do(self.driver.switch_to.new_window, "tab")

    def uncover(self):
        self._do(self.driver.close)
        self._do(self.driver.switch_to.window, self.page_tab)

    def viewport(self):
        return self.script("return [window.innerWidth, window.innerHeight];")

    def resize(self, width, height):
        # The window's size is what a driver sets; its frame (a toolbar, say) is what the
        # window has beyond the viewport.
        inner = self.viewport()
        for _ in range(4):
            if inner == [width, height]:
                return
            outer = self._do(self.driver.get_window_size)
            self._do(
                self.driver.set_window_size,
                outer["width"] + width - inner[0],
                outer["height"] + height - inner[1],
            )
            inner = self.viewport()
        raise HarnessError(f"{self.engine}: the viewport stays {inner}, not {[width, height]}")

    def _cleanup(self):
        """What the subclass started beside the driver, stopped or removed."""

    def close(self):
        # The browser's processes, to see them gone before their profile is removed: one
        # that ends late may write to it (a shader cache, say) after it was.
        tree = descendants(self.service.process.pid) if self.service_running() else []
        try:
            if self.driver is not None:
                driver, self.driver = self.driver, None
                try:
                    driver.quit()
                except Exception:
                    pass  # the browser is gone already; its driver goes below
        finally:
            if self.service_running():
                self.service.stop()
            self.service = None
            self._cleanup()
            end(tree)
            if self.profile:
                shutil.rmtree(self.profile, ignore_errors=True)
                self.profile = None
            if self.home:
                self.home.close()
                self.home = None

    def service_running(self):
        process = getattr(self.service, "process", None)
        return process is not None and process.poll() is None


def descendants(pid):
    """The pids of the processes under `pid` (not itself), from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue  # ended meanwhile
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], list(children.get(pid, []))
    while todo:
        found.append(todo.pop())
        todo.extend(children.get(found[-1], []))
    return found


def end(pids, timeout=END_TIMEOUT):
    """Waits for `pids` to end (they were asked to), then kills those left."""
    deadline = time.monotonic() + timeout
    while pids and time.monotonic() < deadline:
        pids = [pid for pid in pids if _alive(pid)]
        time.sleep(0.02)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _alive(pid):
    # A child of ours that ended is a zombie until reaped; others' are reaped by init.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False

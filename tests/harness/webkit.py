"""WebKitGTK: its MiniBrowser driven by WebKitWebDriver (webkit2gtk-driver) through
python3-selenium, on a private Xvfb (MiniBrowser has no headless mode)."""

import glob
import io
import subprocess
import warnings

from PIL import Image

from .browser import SeleniumBrowser, program
from .private_home import PrivateHome
from .xserver import HarnessError, XServer, detached

# Debian ships MiniBrowser beside the library, off PATH.
MINIBROWSER_PLACES = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser"), reverse=True)


def minibrowser():
    return program("MiniBrowser", "PELINVORT_MINIBROWSER", *MINIBROWSER_PLACES)


def missing_tools():
    missing = []
    for find, what, package in (
        (lambda: program("WebKitWebDriver", "PELINVORT_WEBKITDRIVER"), "WebKitWebDriver", ""),
        (minibrowser, "MiniBrowser", ""),
        (lambda: program("Xvfb", "PELINVORT_XVFB"), "Xvfb", "xvfb"),
    ):
        try:
            find()
        except HarnessError:
            missing.append((what, package or "webkit2gtk-driver"))
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append(("selenium", "python3-selenium"))
    return missing


class WebKitBrowser(SeleniumBrowser):
    """MiniBrowser in automation mode, its window the only one on an Xvfb of its own, with
    a fresh profile (its data, cache and settings folders), all gone after."""

    engine = "webkit"

    def __init__(self, width=800, height=600, console=False):
        from selenium.webdriver.remote.webdriver import WebDriver
        from selenium.webdriver.webkitgtk.options import Options
        from selenium.webdriver.webkitgtk.service import Service

        super().__init__(width, height, console)
        # The screen holds the largest window a test asks for.
        self.xserver = XServer(max(width, 1280) + 64, max(height, 1024) + 128)

        def start():
            self.xserver.start()
            # Its profile (the data, cache and settings folders), dconf and temporary
            # folder in a home of its own.
            self.home = PrivateHome("webkit")
            env = self.home.env(self.xserver.env())
            options = Options()
            options.binary_location = minibrowser()
            options.add_argument("--automation")
            self.service = Service(
                program("WebKitWebDriver", "PELINVORT_WEBKITDRIVER"),
                env=env,
                popen_kw=detached(),
            )
            self.service.start()
            with warnings.catch_warnings():
                # Selenium's own default capability for this driver ("platform").
                warnings.simplefilter("ignore", DeprecationWarning)
                self.driver = WebDriver(command_executor=self.service.service_url, options=options)
            self.resize(width, height)

        self._starting(start)

    def screenshot(self, element_id=None):
        # WebKitWebDriver's own shot of an element is taken off its place (by the
        # window's toolbar): the viewport's, cut to the element's box.
        png = super().screenshot()
        if element_id is None:
            return png
        box = self.script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom];",
            element_id,
        )
        if box is None:
            raise HarnessError(f"webkit: no element #{element_id}")
        with Image.open(io.BytesIO(png)) as image:
            out = io.BytesIO()
            image.crop(tuple(round(v) for v in box)).save(out, "PNG")
            return out.getvalue()

    def cover(self):
        # The driver's new windows are windows, not tabs, and on a screen with no window
        # manager they hide nothing: the page's window is taken off the screen instead,
        # as a minimised one is.
        found = self._xdotool("search", "--onlyvisible", "--class", "MiniBrowser").split()
        if not found:
            raise HarnessError("webkit: no MiniBrowser window on its screen")
        self.covered = found
        for window in found:
            self._xdotool("windowunmap", "--sync", window)

    def uncover(self):
        for window in self.covered:
            self._xdotool("windowmap", "--sync", window)

    def _xdotool(self, *args):
        done = subprocess.run(
            ["xdotool", *args], env=self.xserver.env(), capture_output=True, text=True, timeout=10
        )
        if done.returncode != 0 and args[0] != "search":
            raise HarnessError(f"webkit: xdotool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def _cleanup(self):
        self.xserver.stop()

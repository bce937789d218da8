"""The browser engines by name, above their back ends: the one PELINVORT_BROWSER names is
the one `open_browser()` opens.

    with open_browser(width=800, height=600) as browser:   # a browser.Browser
        browser.open(url)
"""

from . import chromium, firefox, webkit
from .browser import ENGINES, engine_setting
from .xserver import HarnessError

# engine: its back end's module and class
BACK_ENDS = {
    "chromium": (chromium, chromium.ChromiumBrowser),
    "firefox": (firefox, firefox.FirefoxBrowser),
    "webkit": (webkit, webkit.WebKitBrowser),
}


def _back_end(engine):
    engine = engine or engine_setting()
    if engine not in BACK_ENDS:
        raise HarnessError(f"no browser engine {engine!r} (one of {', '.join(ENGINES)})")
    return BACK_ENDS[engine]


def browser_class(engine=None):
    """The back end's class of `engine` (default: the setting)."""
    return _back_end(engine)[1]


def missing_tools(engine=None):
    """[(program or module, Debian package)] that `engine` (default: the setting) needs and
    this machine lacks."""
    return _back_end(engine)[0].missing_tools()


def open_browser(width=800, height=600, console=False, engine=None):
    """A live browser of `engine` (default: the setting) with one page; `width` x `height`
    is the viewport's size in CSS pixels, `console` keeps its console's messages."""
    return browser_class(engine)(width, height, console=console)

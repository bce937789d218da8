#!/usr/bin/env python3
"""The page its service worker keeps: after one visit it starts with the server gone, a new
upload replaces it whole (never one version's files with another's), Chromium finds it
installable, and in a frame where no worker can be had it plays as before."""

import functools
import json
import os
import shutil
import tempfile
import time

from tests import harness
from tests.e2e.test_page import Host, title_bounds, viewport, wait_for
from tests.harness import START_TIMEOUT, HarnessError
from tests.harness.page import StaticServer, _QuietHandler, site_with

# How long the worker may take to keep the files (or a newer version's) once the game runs.
KEEP_TIMEOUT = 60
# What the page's files of the second upload say (see second_upload): the page's, page.js's
# and pelinvort.js's, each None in the first upload.
VERSIONS = """
const meta = document.querySelector("meta[name=pelinvort-upload]");
return [meta && meta.content, window.Module ? Module.upload || null : null,
        window.Module ? Module.uploadJs || null : null];
"""
# The state of the worker that waits to take over, if any.
WAITING = """
return navigator.serviceWorker.getRegistration().then(
  (r) => (r && r.waiting ? r.waiting.state : null));
"""


def menu_shown(game):
    """True once the canvas shows the menu's title."""
    return bool(title_bounds(game.screenshot()))


def playing(browser):
    """True once the page in `browser` shows its first frame; an error once it says the game
    stopped. A page on its way (a navigation, a reload) is not yet either."""
    try:
        seen = browser.script(
            "return window.Module && Module.firstFrame"
            " ? [Module.firstFrame(), Module.stopped()] : null;"
        )
    except HarnessError:
        return False
    if seen and seen[1] is not None:
        raise HarnessError(f"the page stopped: {seen[1]}")
    return bool(seen and seen[0] is not None)


def second_upload(site):
    """A copy of the page whose every file the game runs differs from `site`'s: a mark in the
    page, page.js and pelinvort.js, a section of its own in pelinvort.wasm, so its sums in
    pelinvort-data.js, packed anew with the same data, and the worker that lists them."""
    marked = tempfile.mkdtemp(prefix="pelinvort-upload-")
    try:
        shutil.copytree(site, marked, dirs_exist_ok=True)

        def edit(name, change):
            path = os.path.join(marked, name)
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(change(data))

        edit(
            "index.html",
            lambda b: b.replace(
                b"<head>", b'<head>\n<meta name="pelinvort-upload" content="B">', 1
            ),
        )
        edit("page.js", lambda b: b + b'Module.upload = "B";\n')
        edit("pelinvort.js", lambda b: b + b'\nModule.uploadJs = "B";\n')
        # A custom section: the same code, other bytes.
        name, body = b"upload", b"B"
        section = bytes([len(name)]) + name + body
        edit("pelinvort.wasm", lambda b: b + bytes([0, len(section)]) + section)
        return site_with(marked, harness.ASSETS)
    finally:
        shutil.rmtree(marked, ignore_errors=True)


class _HeaderHandler(_QuietHandler):
    added = {}

    def end_headers(self):
        for name, value in self.added.items():
            self.send_header(name, value)
        super().end_headers()


class Server(StaticServer):
    """The folder served on 127.0.0.1 with `headers` added to every answer."""

    def __init__(self, folder, headers):
        super().__init__(folder)
        handler = type("Handler", (_HeaderHandler,), {"added": headers})
        self.httpd.RequestHandlerClass = functools.partial(handler, directory=folder)


# As many hosts serve a game, so that the browser's own cache keeps none of it.
NO_STORE = {"Cache-Control": "no-store"}
# As careful hosts serve it besides: the manifest, its icons and the worker are the site's own.
STRICT = {
    **NO_STORE,
    "Content-Security-Policy": "default-src 'self'; script-src 'self' 'wasm-unsafe-eval';"
    " style-src 'self'; img-src 'self' data:",
}
# The header a host adds to let any origin, an opaque one too, fetch its files.
ANY_ORIGIN = {"Access-Control-Allow-Origin": "*"}


class PageOfflineTest(harness.GameTestCase):
    def serve(self, folder, headers=NO_STORE):
        served = Server(folder, headers).__enter__()
        self.addCleanup(served.__exit__)
        return served

    def browser(self, **options):
        browser = harness.open_browser(**options)
        self.addCleanup(browser.close)
        return browser

    def visit(self, browser, url):
        """The page opened at `url` once it plays; its PageGame."""
        browser.open(url)
        wait_for(f"the game's first frame at {url}", lambda: playing(browser), START_TIMEOUT)
        return harness.PageGame(browser, url)

    def wait_kept(self, game):
        """Returns once the worker has kept the files and controls the page."""
        wait_for(
            "the page controlled by its service worker",
            lambda: game.script("return !!navigator.serviceWorker.controller;"),
            KEEP_TIMEOUT,
        )

    @harness.only(harness.PAGE, "the page's service worker")
    def test_after_one_visit_the_page_starts_with_the_server_gone(self):
        browser = self.browser()
        server = self.serve(harness.BINARY, STRICT)
        game = self.visit(browser, server.url)
        self.wait_kept(game)
        server.__exit__()
        game = self.visit(browser, server.url)
        wait_for("the menu with the server gone", lambda: menu_shown(game))
        game.focus()
        game.start_game()

    @harness.only(harness.PAGE, "the page's manifest and service worker")
    @harness.only(harness.PAGE - {"firefox"}, "Firefox tells no page whether it is installable")
    @harness.only(harness.PAGE - {"webkit"}, "WebKitGTK tells no page whether it is installable")
    def test_chromium_finds_the_page_installable(self):
        browser = self.browser()
        game = self.visit(browser, self.serve(harness.BINARY, STRICT).url)
        self.wait_kept(game)
        manifest = browser.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest.get("errors"), [], manifest)
        errors = browser.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
        self.assertEqual(errors.get("installabilityErrors"), [], errors)
        # Its colours are the page's own, read where no policy stands in the way of its style.
        said = json.loads(manifest["data"])
        browser.open(self.serve(harness.BINARY).url)
        shown = browser.script("return getComputedStyle(document.documentElement).backgroundColor;")
        for key in ("background_color", "theme_color"):
            rgb = tuple(int(said[key][i : i + 2], 16) for i in (1, 3, 5))
            self.assertEqual(f"rgb({rgb[0]}, {rgb[1]}, {rgb[2]})", shown, key)

    @harness.only(harness.PAGE, "the page's service worker")
    def test_a_new_upload_replaces_the_kept_page_whole(self):
        first = [None, None, None]
        second = second_upload(harness.BINARY)
        self.addCleanup(shutil.rmtree, second, True)
        folder = tempfile.mkdtemp(prefix="pelinvort-served-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copytree(harness.BINARY, folder, dirs_exist_ok=True)
        browser = self.browser()
        server = self.serve(folder)
        game = self.visit(browser, server.url)
        self.assertEqual(game.script(VERSIONS), first)
        self.wait_kept(game)
        # The upload: the same names, every one the game runs with other bytes.
        shutil.copytree(second, folder, dirs_exist_ok=True)
        loads = []
        deadline = time.monotonic() + KEEP_TIMEOUT
        while not loads or loads[-1] != ["B"] * 3:
            if time.monotonic() > deadline:
                self.fail(f"the second upload not run within {KEEP_TIMEOUT}s: loads {loads}")
            game = self.visit(browser, server.url)
            loads.append(game.script(VERSIONS))
            self.assertIn(loads[-1], (first, ["B"] * 3), "one version's files with another's")
            if loads[-1] == first:
                # The newer version kept, waiting: the next load is its.
                wait_for("the second upload kept", lambda: game.script(WAITING), KEEP_TIMEOUT)
        # What is kept is the second upload alone.
        server.__exit__()
        game = self.visit(browser, server.url)
        self.assertEqual(game.script(VERSIONS), ["B"] * 3)
        wait_for("the menu with the server gone", lambda: menu_shown(game))

    @harness.only(harness.PAGE, "the page in a frame")
    def test_a_sandboxed_frame_where_no_worker_registers_plays_as_before(self):
        browser = self.browser()
        game_server = self.serve(harness.BINARY, ANY_ORIGIN)
        frame = (
            "<!doctype html><html><body style='margin:0;background:#333'>"
            f"<iframe sandbox='allow-scripts' src='{game_server.url}' width='480' height='360'"
            " style='border:0;display:block'></iframe></body></html>"
        )
        host = Host(harness.BINARY, pages={"index.html": frame}, name="localhost").__enter__()
        self.addCleanup(host.__exit__)
        framed = harness.PageGame(browser, host.url).start()

        def region():
            return viewport(framed).crop(0, 0, harness.WINDOW_W, harness.WINDOW_H)

        wait_for("the menu in the sandboxed frame", lambda: title_bounds(region()))


if __name__ == "__main__":
    harness.main()

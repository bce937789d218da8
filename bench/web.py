"""The page's figures in a browser on this machine, side by side in one run.

    /usr/bin/python3 -m bench.web [SITE] [--engines chromium firefox webkit] [--seconds 10]
                                  [--rounds 3] [--loads 5] [--sessions ...] [--paces ...]
                                  [--beside SITE ...] [--no-slow]

SITE is the folder `scripts/web.sh build` writes (default build/web/site). It prints:

- the bytes a browser downloads to play: each file the page fetched (the browser's own
  resource timing, in the first engine), raw and as gzip -9 would send it, whether it
  had arrived by the first frame, and the sums: all, and what the first frame waited for;
- the time from navigation to the first frame of the menu (the page's own clock, from
  `Module.firstFrame()` of the harness's reader, which the bench's servers add after
  page.js as the tests' do), in each engine, over --loads fresh loads, each in a new
  browser profile, from this machine's server;
- unless --no-slow, the same in the first engine over a slow link, one load each: every
  answer begun 400 ms after its request and all of them sharing 400 kbit/s, the files
  sent as they are ("plain") and gzip -9 with Content-Encoding ("compressed");
- with --beside, all of the above for the other folders too (a page before a change, say),
  their loads taken in turn with SITE's in the same run;
- for each engine, the cost of the page's frames beside two empty pages, as a player's
  browser runs them: no driver attached. The browser is started by hand, headful on an
  Xvfb of its own with a fresh profile, and the pages report to this program's server: a
  small script the server adds to each page asks it for commands (a fetch that waits) and
  posts its figures back, so nothing runs in the page while it is measured. Keys are real
  X keys (xdotool), after a click on the canvas.

The pages: the game ("game"; with --paces, the game's page at each `?pace=` value too),
and two empty pages of 100 frames a second on one setTimeout(10) a frame, asked at the
frame's start (a message hop in the rare call that a browser's rounding brings early):
"printing" puts a console.log of a count each frame, and on a key the whole canvas anew,
as the game's stage does; "silent" does neither, as the game's menu prints nothing. They
are the floor: any loop that keeps the game's rule (a frame no sooner than 10 ms after the
start of the one before, no catching up) waits at least that much. A third, "blinking",
runs beside the menu and is held to no target: the silent page that also puts the
prompt's band of the canvas every 51st frame, grey and black in turn, as the menu's blink
changes the canvas, for what that change alone costs in each engine.

The sessions, --rounds rounds of --seconds s each, pages in turn (reversed every other
round): menu (the game's menu; the silent and blinking pages), idle (Space, then no keys;
the printing page), played (a move key every 200 ms, walking rows to and fro, Space 50 ms
after each to resume a lost game; the printing page with the same keys) and hidden (the
game's stage, idle: visible, then a new tab opened over it by Ctrl+T for --seconds, then
closed; the silent page the same way, for what the browser spends on a hidden tab of its
own). Each gives frames a second on the page's clock (its frames counted by the page), the
least gap between game-stage lines, the CPU of the browser's processes a frame (/proc:
Chromium's browser, renderer, GPU and network processes; firefox-esr and its content
processes; MiniBrowser, WebKitWebProcess, WebKitNetworkProcess), and, played, key to
canvas: from a move key's event timeStamp to the first putImageData or drawImage on the
canvas after it.
Hidden gives the CPU per 10 s hidden (from 3 s after the tab was hidden) against the
same page's per 10 s visible, the frames run while hidden, and the most frames in any
second after the return.

Figures are medians over the rounds; the ratios are of figures taken in the same run. The
targets: SITE's .wasm at most 700,000 bytes and gzip -9 of its files to the first frame at
most 300,000 bytes; and, each engine, the game's idle stage at most 1.2 x the printing
page's CPU a frame, its menu at most 1.5 x the silent page's, idle frames a second no lower
than the printing page's (less a thousandth for the clocks' rounding), and hidden at most
a tenth of visible.
A missed target is named at the end, with why beside it, from the run's own figures: the
machine's noise (a round met it), a floor no page can pass (an empty page held to no target
misses it alone: the blinking page for the menu, the silent page's own hidden CPU for the
hidden tab), or a fault (every round missed it and no empty page is above it); the program
then exits with status 1.
"""

import argparse
import functools
import gzip
import http.server
import json
import os
import queue
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from measure import fragment
from measure.figures import cpu_seconds
from measure.keys import played_key
from tests import harness
from tests.harness.browser import descendants
from tests.harness.firefox import PREFERENCES, firefox_binary, user_js
from tests.harness.page import PageGame, PageSession, program, with_reader
from tests.harness.private_home import PrivateHome
from tests.harness.webkit import minibrowser
from tests.harness.xserver import XServer, detached

ROOT = Path(__file__).resolve().parent.parent
KEY_INTERVAL = 0.2
SPACE_AFTER = 0.05
# The browser's window on its Xvfb, and the screen around it.
WINDOW = (900, 760)
SCREEN = (1280, 1024)
# How long the page may take to load and answer, on a slow machine.
ANSWER_TIMEOUT = 60.0
# Frames run before a session is measured: past the start's own work.
SETTLE = 1.0
# Hidden: how long after the tab is hidden its CPU is counted from (the new tab's own
# start left out).
HIDDEN_SETTLE = 3.0
PERIOD_MS = 10.0
# The slow link: bytes a second shared by every connection, the wait before each answer,
# the bytes sent at a time, and how long a load over it may take.
SLOW_RATE = 400_000 / 8
SLOW_LATENCY = 0.4
SLOW_CHUNK = 1024
SLOW_TIMEOUT = 240.0

# The targets (see the docstring).
STAGE_TARGET = 1.2
MENU_TARGET = 1.5
HIDDEN_TARGET = 0.1
FPS_ROUNDING = 0.001
# The bytes: the .wasm, and gzip -9 of the files the first frame waits for.
WASM_TARGET = 700_000
FIRST_FRAME_TARGET = 300_000
# What `loading` found each folder's page fetched.
LOADED = {}

# The empty pages: `?silent` prints nothing and never draws; `?blinking` prints nothing and
# puts a band of the canvas, grey or black in turn, every 51st frame, as the menu's prompt.
EMPTY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>empty loop</title></head>
<body style="margin:0;background:#101010;display:flex;height:100vh">
<canvas id="canvas" width="480" height="360" tabindex="0"
  style="display:block;margin:auto;width:480px;height:360px;outline:none"></canvas>
<script>
"use strict";
var Module = (function () {
  const silent = new URLSearchParams(location.search).has("silent");
  const blinking = new URLSearchParams(location.search).has("blinking");
  const canvas = document.getElementById("canvas");
  const context = canvas.getContext("2d");
  const image = context.createImageData(canvas.width, canvas.height);
  const hop = new MessageChannel();
  let lines = [], times = [];
  let last = -Infinity, first = null, keys = 0, drawn = 0, frames = 0;
  window.addEventListener("keydown", (event) => { keys += 1; event.preventDefault(); });
  canvas.addEventListener("click", () => canvas.focus());
  canvas.focus();
  function tick() {
    const now = performance.now();
    if (now - last < 10) {
      hop.port2.postMessage(0);
      return;
    }
    setTimeout(tick, 10);
    last = now;
    frames += 1;
    if (first === null) first = now;
    if (blinking && frames % 51 === 0) {
      const grey = (frames / 51) % 2 ? 254 : 0;
      for (let y = 210; y < 260; ++y) {
        for (let x = 60, at = (y * 480 + x) * 4; x < 420; ++x, at += 4) {
          image.data[at] = image.data[at + 1] = image.data[at + 2] = grey;
          image.data[at + 3] = 255;
        }
      }
      context.putImageData(image, 0, 0, 60, 210, 360, 50);
    }
    if (silent || blinking) return;
    if (drawn !== keys) {
      drawn = keys;
      image.data[(keys * 4) % image.data.length] = keys & 255;
      context.putImageData(image, 0, 0);
    }
    const line = String(keys);
    lines.push(line);
    times.push(now);
    console.log(line);
  }
  hop.port1.onmessage = tick;
  tick();
  return {
    canvas,
    takeLines(timed) {
      const taken = lines, at = times;
      lines = [];
      times = [];
      return timed ? taken.map((line, i) => [line, at[i]]) : taken;
    },
    stopped() { return null; },
    firstFrame() { return first; },
    frames() { return frames; },
  };
})();
</script></body></html>
"""

# Added to each page the bench serves, after its own scripts: it notes the canvas's
# updates and the keys' event times on the page's clock (event timeStamps and
# performance.now() share the time origin), and once the first frame is shown it asks the
# server for commands, one fetch at a time, and posts back what each returns.
HOOK = """
"use strict";
(function () {
  const draws = [], keys = [], shown = [];
  for (const name of ["putImageData", "drawImage"]) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      if (this.canvas.id === "canvas") draws.push(performance.now());
      return original.apply(this, args);
    };
  }
  window.addEventListener("keydown", (event) => keys.push([event.code, event.timeStamp]), true);
  document.addEventListener("visibilitychange", () =>
    shown.push([document.hidden, performance.now()]));
  let mark = {draws: 0, keys: 0, shown: 0};
  const state = () => ({now: performance.now(), frames: Module.frames(),
                        hidden: document.hidden});
  const commands = {
    where() {
      const r = document.getElementById("canvas").getBoundingClientRect();
      const left = (window.outerWidth - window.innerWidth) / 2;
      const top = window.outerHeight - window.innerHeight - left;
      return {x: window.screenX + left + r.left + r.width / 2,
              y: window.screenY + top + r.top + r.height / 2};
    },
    focused() {
      return document.activeElement === document.getElementById("canvas");
    },
    begin() {
      Module.takeLines();
      mark = {draws: draws.length, keys: keys.length, shown: shown.length};
      return state();
    },
    end() {
      return Object.assign(state(), {lines: Module.takeLines(true),
        draws: draws.slice(mark.draws), keys: keys.slice(mark.keys),
        shown: shown.slice(mark.shown)});
    },
  };
  async function serve() {
    for (;;) {
      const command = await (await fetch("/bench/command", {cache: "no-store"})).json();
      const answer = !commands[command.name] || commands[command.name](command.argument);
      await fetch("/bench/answer", {method: "POST", body: JSON.stringify(answer)});
      if (command.name === "stop") return;
      if (command.name === "go") return location.assign(command.argument);
    }
  }
  function whenShown() {
    if (window.Module && Module.firstFrame && Module.firstFrame() !== null) serve();
    else setTimeout(whenShown, 50);
  }
  whenShown();
})();
"""
HOOK_TAG = '<script src="/bench/hook.js"></script>'


class BenchServer:
    """Serves the game's folder at /game/ and the empty page at /empty/, each page with
    HOOK added; hands the pages commands and takes their answers."""

    def __init__(self, site, empty):
        self.folders = {"game": Path(site), "empty": Path(empty)}
        self.commands = queue.Queue()
        self.answers = queue.Queue()
        bench = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {
                **http.server.SimpleHTTPRequestHandler.extensions_map,
                ".wasm": "application/wasm",
            }

            def log_message(self, *args):
                pass

            def send_body(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path == "/bench/hook.js":
                    return self.send_body(HOOK.encode(), "text/javascript")
                if path == "/bench/command":
                    command = bench.commands.get()
                    try:
                        return self.send_body(json.dumps(command).encode(), "application/json")
                    except OSError:
                        bench.commands.put(command)  # its page is gone: for the next one
                        return None
                folder, _, name = path.lstrip("/").partition("/")
                if folder not in bench.folders:
                    return self.send_error(404)
                if name in ("", "index.html"):
                    page = (bench.folders[folder] / "index.html").read_text()
                    page = page.replace("</body>", HOOK_TAG + "</body>")
                    return self.send_body(page.encode(), "text/html; charset=utf-8")
                if folder == "game" and name == "page.js":
                    body = (bench.folders[folder] / name).read_bytes()
                    return self.send_body(
                        with_reader(name, body, bench.folders[folder]), "text/javascript"
                    )
                self.directory = str(bench.folders[folder])
                self.path = "/" + name
                return super().do_GET()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                bench.answers.put(json.loads(self.rfile.read(length) or b"null"))
                self.send_body(b"{}", "application/json")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def ask(self, name, argument=None, timeout=ANSWER_TIMEOUT):
        """What the page answers to the command `name`."""
        self.commands.put({"name": name, "argument": argument})
        try:
            return self.answers.get(timeout=timeout)
        except queue.Empty:
            sys.exit(f"web: the page did not answer {name!r} within {timeout:.0f}s")

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class HandStartedBrowser:
    """`engine` started as a player starts it, on an Xvfb of its own, with a fresh profile
    and the page at `url`; keys and clicks through xdotool."""

    def __init__(self, engine, url):
        self.engine = engine
        self.xserver = XServer(*SCREEN).start()
        # A home and temporary folder of its own, as the tests' browsers have, the profile in it.
        self.home = PrivateHome(f"bench-{engine}")
        self.profile = os.path.join(self.home.root, "profile")
        os.mkdir(self.profile)
        self.env = self.home.env(self.xserver.env())
        width, height = WINDOW
        if engine == "chromium":
            command = [
                program("chromium", "PELINVORT_CHROMIUM"),
                f"--user-data-dir={self.profile}",
                "--no-first-run",
                "--no-default-browser-check",
                "--disable-gpu",
                "--disable-quic",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--password-store=basic",
                "--force-device-scale-factor=1",
                "--disable-dev-shm-usage",
                "--window-position=0,0",
                f"--window-size={width},{height}",
            ]
            if hasattr(os, "geteuid") and os.geteuid() == 0:
                command.append("--no-sandbox")
            command.append(url)
        elif engine == "firefox":
            Path(self.profile, "user.js").write_text(user_js(PREFERENCES))
            self.env["MOZ_CRASHREPORTER_DISABLE"] = "1"
            command = [firefox_binary(), "--profile", self.profile, "--no-remote"]
            command += ["--width", str(width), "--height", str(height), url]
        else:
            for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
                self.env[name] = os.path.join(self.profile, name.lower())
            command = [minibrowser(), url]
        self.process = subprocess.Popen(
            command,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            **detached(),
        )

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def key(self, name):
        self.xdotool("key", name)

    def click(self, x, y):
        self.xdotool("mousemove", str(round(x)), str(round(y)), "click", "1")

    def close(self):
        tree = descendants(self.process.pid) + [self.process.pid]
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            pass
        for pid in tree:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait(10)
        self.xserver.stop()
        self.home.close()


# Each engine's processes by name (as /proc's comm holds them, at most 15 characters); their
# descendants (content processes, zygotes, sandboxes) count with them.
ENGINE_PROCESSES = {
    "chromium": ("chromium", "chrome", "headless_shell"),
    "firefox": ("firefox-esr", "firefox", "firefox-bin"),
    "webkit": ("MiniBrowser", "WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess"),
}
# What prints each engine's version: (program, the setting that names it).
ENGINE_VERSION = {
    "chromium": ("chromium", "PELINVORT_CHROMIUM"),
    "firefox": ("firefox-esr", "PELINVORT_FIREFOX"),
}
WEBKIT_PACKAGE = "libwebkit2gtk-4.1-0"
# Which pages each session runs on, beside the game's: the floor it is held to.
FLOOR = {"menu": "silent", "idle": "printing", "played": "printing", "hidden": "silent"}
# Run beside it, held to no target: what the menu's blink alone costs over the floor.
BESIDE = {"menu": ["blinking"]}
EMPTY_URL = {"printing": "empty/", "silent": "empty/?silent", "blinking": "empty/?blinking"}


def script(game, code):
    """Runs `code` in the page (the harness's script(), or its Selenium driver's)."""
    run = getattr(game, "script", None)
    return run(code) if run else game.driver.execute_script(code)


def processes():
    """{pid: (parent pid, name)} of every process."""
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name, fields = (entry / "stat").read_text().rsplit(")", 1)
        except OSError:
            continue
        found[int(entry.name)] = (int(fields.split()[1]), name.split("(", 1)[1])
    return found


def engine_pids(engine):
    """This program's descendants that are `engine`'s processes (by name), and theirs."""
    table = processes()
    children = {}
    for pid, (parent, _) in table.items():
        children.setdefault(parent, []).append(pid)
    names = {name[:15] for name in ENGINE_PROCESSES[engine]}
    found, todo = set(), [(os.getpid(), False)]
    while todo:
        pid, inside = todo.pop()
        inside = inside or table.get(pid, (0, ""))[1] in names
        if inside:
            found.add(pid)
        todo.extend((child, inside) for child in children.get(pid, []))
    return found


def browser_cpu(engine):
    """CPU seconds so far of the browser's processes (see engine_pids)."""
    pids = engine_pids(engine)
    if not pids:
        sys.exit(f"web: no {engine} process runs the page")
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass  # ended meanwhile
    return total


def downloads(site, engine):
    """[(name, raw bytes, gzip bytes, arrived by the first frame)] of what a fresh page
    fetched, the page included."""
    with PageSession(site, console=False, engine=engine) as game:
        game.find_window()
        first = game.first_frame()
        fetched = script(
            game,
            "return performance.getEntriesByType('resource').map(e => [e.name, e.responseEnd]);",
        )
    arrived = [("index.html", 0.0)] + [(url.rsplit("/", 1)[1], end) for url, end in fetched]
    sizes = []
    for name, end in dict((name, end) for name, end in reversed(arrived)).items():
        data = (Path(site) / name).read_bytes()
        sizes.append((name, len(data), len(gzip.compress(data, 9, mtime=0)), end <= first))
    return sorted(sizes, key=lambda size: [n for n, _ in arrived].index(size[0]))


def first_frame(site, engine):
    """Milliseconds from navigation to the first menu frame in a fresh browser."""
    with PageSession(site, console=False, engine=engine) as game:
        game.find_window()
        return game.first_frame()


class SlowServer:
    """`folder` served as over a slow link: each answer begins SLOW_LATENCY s after its
    request, and all of them share SLOW_RATE bytes a second; `compressed`, each file goes
    gzip -9 with Content-Encoding to a browser that takes it."""

    def __init__(self, folder, compressed):
        link = threading.Lock()
        free = [0.0]  # when the link has sent all it was given

        def send(out, data):
            for at in range(0, len(data), SLOW_CHUNK):
                chunk = data[at : at + SLOW_CHUNK]
                with link:
                    free[0] = max(free[0], time.monotonic()) + len(chunk) / SLOW_RATE
                    due = free[0]
                time.sleep(max(0.0, due - time.monotonic()))
                out.write(chunk)

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {
                **http.server.SimpleHTTPRequestHandler.extensions_map,
                ".wasm": "application/wasm",
            }

            def log_message(self, *args):
                pass

            def do_GET(self):
                time.sleep(SLOW_LATENCY)
                path = self.translate_path(self.path)
                if os.path.isdir(path):
                    path = os.path.join(path, "index.html")
                try:
                    body = with_reader(os.path.basename(path), Path(path).read_bytes())
                except OSError:
                    return self.send_error(404)
                packed = compressed and "gzip" in self.headers.get("Accept-Encoding", "")
                if packed:
                    body = gzip.compress(body, 9, mtime=0)
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                if packed:
                    self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                try:
                    send(self.wfile, body)
                except OSError:
                    pass  # the browser went away

        handler = functools.partial(Handler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def slow_first_frame(site, engine, compressed):
    """Seconds from navigation to the first menu frame in a fresh browser over the slow
    link (see SlowServer)."""
    server = SlowServer(site, compressed)
    try:
        with harness.open_browser(console=False, engine=engine) as browser:
            game = PageGame(browser, server.url).start()
            game.find_window(timeout=SLOW_TIMEOUT)
            return game.first_frame() / 1000
    finally:
        server.close()


def loading_missed(site, engine):
    """The bytes targets SITE misses (see the docstring), from the sizes `loading` found."""
    sizes = LOADED[site]
    wasm = next((raw for name, raw, _, _ in sizes if name.endswith(".wasm")), 0)
    first = sum(packed for _, _, packed, by_first in sizes if by_first)
    missed = []
    if wasm > WASM_TARGET:
        missed.append(f"{engine} game: .wasm {wasm:,} bytes, more than {WASM_TARGET:,}")
    if first > FIRST_FRAME_TARGET:
        missed.append(
            f"{engine} game: {first:,} bytes gzip -9 to the first frame, more than "
            f"{FIRST_FRAME_TARGET:,}"
        )
    return missed


def loading(sites, engines, loads, slow):
    """Prints the figures of loading each page's folder in `sites` (see the docstring)
    and returns them as markdown."""
    md = []
    for site in sites:
        sizes = LOADED[site] = downloads(site, engines[0])
        print(
            f"{site}, downloaded by a fresh page in {engines[0]}: file, raw bytes, gzip -9 "
            "bytes, arrived by the first frame"
        )
        md += [f"`{site}`, downloaded by a fresh page in {engines[0]}:", ""]
        md += ["| file | bytes | gzip -9 bytes | by the first frame |", "|---|---|---|---|"]
        for name, raw, packed, first in sizes:
            print(f"  {name:22} {raw:>9,} {packed:>9,} {'yes' if first else 'no'}")
            md.append(f"| {name} | {raw:,} | {packed:,} | {'yes' if first else 'no'} |")
        for what, chosen in (("all", sizes), ("to the first frame", [s for s in sizes if s[3]])):
            raw, packed = sum(s[1] for s in chosen), sum(s[2] for s in chosen)
            print(f"  {what:22} {raw:>9,} {packed:>9,}")
            md.append(f"| {what} | {raw:,} | {packed:,} | |")
        print()
        md.append("")
    # Each load a fresh browser; the engines and the folders in turn, so that what the
    # machine does meanwhile falls on all of them alike.
    times = {}
    for _ in range(loads):
        for engine in engines:
            for site in sites:
                times.setdefault((engine, site), []).append(first_frame(site, engine))
    md += [f"Navigation to the first menu frame, {loads} loads from this machine's server:", ""]
    md += ["| engine | folder | median ms | max ms |", "|---|---|---|---|"]
    print(f"navigation to the first menu frame, {loads} loads: median, max ms")
    for engine in engines:
        for site in sites:
            found = times[(engine, site)]
            print(f"  {engine:9} {site:30} {statistics.median(found):6.0f} {max(found):6.0f}")
            md.append(
                f"| {engine} | `{site}` | {statistics.median(found):.0f} | {max(found):.0f} |"
            )
    print()
    md.append("")
    if slow:
        link = f"{SLOW_RATE * 8 / 1000:.0f} kbit/s with {SLOW_LATENCY * 1000:.0f} ms latency"
        md += [f"Navigation to the first menu frame in {engines[0]} over {link}, one load:", ""]
        md += ["| folder | plain s | compressed s |", "|---|---|---|"]
        print(
            f"navigation to the first menu frame in {engines[0]} over {link}: plain, compressed s"
        )
        for site in sites:
            plain, packed = (slow_first_frame(site, engines[0], c) for c in (False, True))
            print(f"  {site:30} {plain:6.1f} {packed:6.1f}")
            md.append(f"| `{site}` | {plain:.1f} | {packed:.1f} |")
        print()
        md.append("")
    return md


def board_cells(binary, classifier, kinds=("block", "player")):
    """{kind: the first cell that shows it} on a board of `binary` (a binary or a page)."""
    with harness.Session(binary, str(ROOT / "assets")) as game:
        game.find_window()
        game.start_game()
        game.wait_more_lines(20)
        shot = game.screenshot()
    grid = classifier.board(shot)
    found = {}
    for r, row in enumerate(grid):
        for c, kind in enumerate(row):
            if kind in kinds and kind not in found:
                found[kind] = shot.cell(c, r)
    return found


def picture_differences(site, binary):
    """{kind: (largest, mean) difference per channel} between a cell as the desktop game
    (SDL_image's libjpeg and libpng) and as the page (stb_image) draws it."""
    classifier = harness.Classifier(str(ROOT / "assets"))
    desktop, page = board_cells(binary, classifier), board_cells(site, classifier)
    differences = {}
    for kind in desktop.keys() & page.keys():
        a, b = desktop[kind].pixels(), page[kind].pixels()
        channels = [abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)]
        differences[kind] = (max(channels), sum(channels) / len(channels))
    return differences


def key_latencies(draws, keys):
    """Milliseconds from each move key to the first canvas update after it, for the keys
    whose update came before the next key (a move into a wall changes nothing)."""
    moves = {"KeyD", "KeyA", "KeyW", "KeyS"}
    found = []
    for (code, at), following in zip(keys, keys[1:] + [(None, float("inf"))]):
        if code not in moves:
            continue
        after = next((d for d in draws if d >= at), None)
        if after is not None and after < following[1]:
            found.append(after - at)
    return found


class Bench:
    """One engine's hand-started browser on the bench's server, moved from page to page."""

    def __init__(self, engine, server):
        self.engine, self.server = engine, server
        self.browser = HandStartedBrowser(engine, server.url + "empty/?silent")

    def open(self, path, started):
        """The page at `path`, its canvas clicked (the keyboard's), Space pressed when
        `started`, and a second of its frames let run."""
        self.server.ask("go", self.server.url + path)
        where = self.server.ask("where")
        self.browser.click(where["x"], where["y"])
        if not self.server.ask("focused"):
            sys.exit(f"web: a click at {where} did not give {path} the keyboard in {self.engine}")
        if started:
            self.browser.key("space")
        time.sleep(SETTLE)

    def measure(self, path, session, seconds):
        """The session's figures on the page at `path` (see the docstring)."""
        self.open(path, session != "menu")
        begin = self.server.ask("begin")
        cpu = [browser_cpu(self.engine)]
        began = time.monotonic()
        if session == "hidden":
            time.sleep(seconds)
            cpu.append(browser_cpu(self.engine))
            self.browser.key("ctrl+t")
            time.sleep(HIDDEN_SETTLE)
            cpu.append(browser_cpu(self.engine))
            time.sleep(seconds)
            cpu.append(browser_cpu(self.engine))
            self.browser.key("ctrl+w")
            time.sleep(2.0)
        else:
            pressed = 0
            while time.monotonic() - began < seconds:
                if session == "played":
                    # Space some frames after the move, so that both never share a frame:
                    # Space first and then a move onto a virus would leave the game over.
                    self.browser.key(played_key(pressed))
                    time.sleep(SPACE_AFTER)
                    self.browser.key("space")
                    pressed += 1
                time.sleep(KEY_INTERVAL - (time.monotonic() - began) % KEY_INTERVAL)
            cpu.append(browser_cpu(self.engine))
        end = self.server.ask("end")
        return figures(session, seconds, begin, end, cpu)

    def close(self):
        # The page asks for no more commands, so none waits for a page that is gone.
        self.server.ask("stop")
        self.browser.close()


def figures(session, seconds, begin, end, cpu):
    frames = end["frames"] - begin["frames"]
    elapsed = (end["now"] - begin["now"]) / 1000
    stamps = [at for _, at in end["lines"]]
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    found = {
        "fps": frames / elapsed if session != "hidden" else None,
        "gap": min(gaps) if gaps else None,
        "cpu": (cpu[1] - cpu[0]) / frames * 1000 if session != "hidden" else None,
        "keys": key_latencies(end["draws"], [tuple(k) for k in end["keys"]]),
    }
    if session == "hidden":
        changes = end["shown"]
        hidden_at = next((at for hidden, at in changes if hidden), None)
        shown_at = next((at for hidden, at in changes if not hidden), None)
        if hidden_at is None or shown_at is None:
            sys.exit("web: Ctrl+T and Ctrl+W did not hide the page and show it again")
        after = [at for at in stamps if at >= shown_at]
        found.update(
            visible=(cpu[1] - cpu[0]) / seconds * 10,
            hidden=(cpu[3] - cpu[2]) / seconds * 10,
            hidden_frames=sum(hidden_at <= at < shown_at for at in stamps),
            hidden_seconds=(shown_at - hidden_at) / 1000,
            burst=max((sum(a <= b < a + 1000 for b in after) for a in after), default=0),
        )
    return found


def key_figures(latencies):
    """'mean / p90 ms (n keys)' of key-to-canvas latencies, or a dash."""
    if not latencies:
        return "-"
    ordered = sorted(latencies)
    p90 = ordered[min(len(ordered) - 1, int(0.9 * len(ordered)))]
    return f"{statistics.mean(ordered):.1f} / {p90:.1f} ({len(ordered)} keys)"


def engine_version(engine):
    if engine == "webkit":
        # Its driver and MiniBrowser print no version: the library's package says it.
        try:
            done = subprocess.run(
                ["dpkg-query", "-W", "-f", "${Version}", WEBKIT_PACKAGE],
                capture_output=True,
                text=True,
            )
        except OSError:
            return "webkit (version unknown)"
        return f"WebKitGTK {done.stdout.strip()}" if done.returncode == 0 else "webkit"
    name, setting = ENGINE_VERSION[engine]
    try:
        done = subprocess.run([program(name, setting), "--version"], capture_output=True, text=True)
    except (OSError, harness.HarnessError):
        return f"{engine} (version unknown)"
    return done.stdout.strip() or done.stderr.strip() or engine


def pages_of(session, paces):
    """[(page, path)] a session runs on: the game's page at each pace, its floor and the
    empty pages run beside it."""
    games = [("game", "game/")] + [(f"game {p}", f"game/?pace={p}") for p in paces]
    floor = FLOOR[session]
    empty = [floor] + BESIDE.get(session, [])
    return games + [(page, EMPTY_URL[page]) for page in empty]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def number(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def engine_rounds(engine, server, args):
    """{(session, page): [figures a round]} of one engine."""
    results = {}
    bench = Bench(engine, server)
    try:
        for round_number in range(args.rounds):
            for session in args.sessions:
                pages = pages_of(session, args.paces)
                if round_number % 2:
                    pages.reverse()
                for page, path in pages:
                    found = bench.measure(path, session, args.seconds)
                    results.setdefault((session, page), []).append(found)
                    extra = ""
                    if session == "hidden":
                        extra = (
                            f", CPU s per 10 s visible {found['visible']:.3f}, hidden "
                            f"{found['hidden']:.3f}, {found['hidden_frames']} frames in "
                            f"{found['hidden_seconds']:.1f} s hidden, at most "
                            f"{found['burst']} in a second after"
                        )
                    elif found["keys"]:
                        extra = f", key to canvas {key_figures(found['keys'])}"
                    print(
                        f"  {engine} round {round_number + 1} {session:6} {page:10}: "
                        f"{number(found['fps'], 2):>6} frames/s, least gap "
                        f"{number(found['gap'], 2)} ms, {number(found['cpu'], 3)} CPU ms a "
                        f"frame{extra}",
                        flush=True,
                    )
    finally:
        bench.close()
    return results


def report(engine, results, args, table):
    """Prints the engine's rows of the table, and adds them to `table`; returns the targets
    it missed."""
    missed = []
    rows = {}
    for (session, page), found in results.items():
        rows[(session, page)] = {
            key: median(f[key] for f in found)
            for key in ("fps", "gap", "cpu", "visible", "hidden", "hidden_frames")
            if key in found[0]
        }
    for session in args.sessions:
        floor = FLOOR[session]
        for page, _ in pages_of(session, args.paces):
            row = rows[(session, page)]
            ratio = "-"
            if floor and page != floor and row["cpu"] and rows[(session, floor)]["cpu"]:
                ratio = f"{row['cpu'] / rows[(session, floor)]['cpu']:.2f}"
            keys = key_figures([ms for f in results[(session, page)] for ms in f["keys"]])
            hidden = "-"
            if session == "hidden":
                # The empty page prints no lines to count its frames by.
                frames = f", {row['hidden_frames']:.0f} frames" if page.startswith("game") else ""
                hidden = (
                    f"{row['visible']:.3f} / {row['hidden']:.3f} "
                    f"({row['hidden'] / row['visible']:.3f}){frames}"
                )
            table.append(
                f"| {engine} | {page} | {session} | {number(row['fps'], 2)} "
                f"| {number(row['gap'], 2)} | {number(row['cpu'], 3)} | {ratio} "
                f"| {keys} | {hidden} |"
            )
            print(table[-1])
    for page in [p for p, _ in pages_of("idle", args.paces) if p.startswith("game")]:
        checks = []
        if "idle" in args.sessions:
            game, floor = rows[("idle", page)], rows[("idle", "printing")]
            checks.append(("idle stage CPU a frame", game["cpu"] / floor["cpu"], STAGE_TARGET))
            checks.append(
                (
                    "idle frames a second, printing page's over game's",
                    floor["fps"] * (1 - FPS_ROUNDING) / game["fps"],
                    1.0,
                )
            )
        if "menu" in args.sessions:
            game, floor = rows[("menu", page)], rows[("menu", "silent")]
            checks.append(("menu CPU a frame", game["cpu"] / floor["cpu"], MENU_TARGET))
        if "hidden" in args.sessions:
            row = rows[("hidden", page)]
            checks.append(("hidden CPU", row["hidden"] / row["visible"], HIDDEN_TARGET))
        for what, ratio, target in checks:
            if ratio > target:
                why = missed_why(results, rows, page, what, target)
                missed.append(
                    f"{engine} {page}: {what} {ratio:.2f} x, more than {target} x; why: {why}"
                )
    return missed


# check: (session, the ratio of a round's figures of a page, the page it is held against)
RATIOS = {
    "idle stage CPU a frame": ("idle", lambda f, floor: f["cpu"] / floor["cpu"], "printing"),
    "menu CPU a frame": ("menu", lambda f, floor: f["cpu"] / floor["cpu"], "silent"),
    "hidden CPU": ("hidden", lambda f, floor: f["hidden"] / f["visible"], None),
}


def missed_why(results, rows, page, what, target):
    """Why a target was missed, from the run's own figures: the machine's noise (a round met
    it), a floor no page can pass (an empty page held to no target misses it alone), or a
    fault (every round missed it, and no empty page shows a floor above it)."""
    if what not in RATIOS:
        return "a fault, or the machine's noise: no figures a round to tell them apart"
    session, ratio, against = RATIOS[what]
    games = results[(session, page)]
    floors = results[(session, against)] if against else games
    rounds = [
        ratio(g, f) for g, f in zip(games, floors) if None not in (g.get("cpu"), f.get("cpu"))
    ]
    # The empty pages beside the floor, and the floor itself for a ratio of one page's own.
    empty = BESIDE.get(session, []) if against else [FLOOR[session]]
    for other in empty:
        row = rows.get((session, other))
        if not row:
            continue
        alone = row["cpu"] / rows[(session, against)]["cpu"] if against else None
        if not against and row.get("visible"):
            alone = row["hidden"] / row["visible"]
        if alone is not None and alone > target:
            return (
                f"a floor no page can pass: the {other} empty page alone is {alone:.2f} x, "
                f"more than {target} x"
            )
    if rounds and min(rounds) <= target:
        return (
            f"the machine's noise: the rounds range from {min(rounds):.2f} to "
            f"{max(rounds):.2f} x, some within {target} x"
        )
    low = f", the least {min(rounds):.2f} x" if rounds else ""
    return f"a fault: every round missed {target} x{low}, and no empty page is above it"


def main():
    # The whole docstring: what each figure is, and the targets.
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("site", nargs="?", default=str(ROOT / "build" / "web" / "site"))
    parser.add_argument(
        "--engines", nargs="+", choices=sorted(ENGINE_PROCESSES), default=list(ENGINE_PROCESSES)
    )
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument(
        "--sessions",
        nargs="*",
        choices=list(FLOOR),
        default=list(FLOOR),
        help="the cost sessions (none: the loading figures alone)",
    )
    parser.add_argument(
        "--beside",
        nargs="+",
        default=[],
        metavar="SITE",
        help="other page folders whose loading figures are taken beside SITE's",
    )
    parser.add_argument("--no-slow", action="store_true", help="no loads over the slow link")
    parser.add_argument(
        "--paces", nargs="*", default=[], help="the game's page at ?pace=P too, for each P"
    )
    parser.add_argument(
        "--desktop",
        default=str(ROOT / "build" / "release" / "pelinvort"),
        help="the desktop game, to compare its cells with the page's (skipped if missing)",
    )
    parser.add_argument("--markdown", metavar="FILE", help="also write the figures to FILE")
    args = parser.parse_args()
    md = []
    for site in [args.site, *args.beside]:
        if not harness.is_page(site):
            sys.exit(f"web: {site} is no page's folder; build it with scripts/web.sh build DIR")

    # What a page fetches and how soon it shows, through each engine's driver.
    os.environ["PELINVORT_BROWSER"] = args.engines[0]
    if args.loads > 0:
        md += loading([args.site, *args.beside], args.engines, args.loads, not args.no_slow)
    if args.loads > 0 and os.access(args.desktop, os.X_OK):
        print("a cell, desktop against page: largest and mean difference of a channel (0-255)")
        md += ["A cell, desktop against page, difference of a channel (0-255):", ""]
        md += ["| cell | largest | mean |", "|---|---|---|"]
        for kind, (largest, mean) in sorted(picture_differences(args.site, args.desktop).items()):
            print(f"  {kind:8} {largest:4} {mean:6.2f}")
            md.append(f"| {kind} | {largest} | {mean:.2f} |")
        print()
        md.append("")

    missed = []
    if args.loads > 0:
        missed += loading_missed(args.site, args.engines[0])
    if not args.sessions:
        finish(args, md, missed, [])
    with tempfile.TemporaryDirectory(prefix="pelinvort-empty-") as empty:
        (Path(empty) / "index.html").write_text(EMPTY_PAGE)
        server = BenchServer(args.site, empty)
        try:
            results = {engine: engine_rounds(engine, server, args) for engine in args.engines}
        finally:
            server.close()
    heading = f"{args.rounds} rounds of {args.seconds:g} s, medians; no driver attached"
    table = [
        "| engine | page | session | frames a second | least gap ms | browser CPU ms a frame "
        "| ÷ empty page | key to canvas ms, mean / p90 "
        "| CPU s per 10 s visible / hidden (÷), frames hidden |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    print(f"\n{heading}\n\n" + "\n".join(table))
    for engine in args.engines:
        missed += report(engine, results[engine], args, table)
    finish(args, md, missed, [f"{heading}:", "", *table, ""])


def finish(args, md, missed, table):
    """Prints the missed targets, writes the markdown and exits."""
    versions = "; ".join(map(engine_version, args.engines))
    print(f"\nmachine: {os.cpu_count()} CPUs; {versions}")
    for line in missed:
        print(f"missed: {line}")
    if args.markdown:
        md += [f"{versions}; {table[0]}", *table[1:]] if table else [f"{versions}.", ""]
        md += [f"- missed: {line}, FAIL" for line in missed] or ["- every target met, PASS"]
        command = shlex.join(["/usr/bin/python3", "-m", "bench.web", *sys.argv[1:]])
        fragment.write(args.markdown, "The page", command, md)
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()

"""The page's figures in a browser on this machine, side by side in one run.

    /usr/bin/python3 -m bench.web [SITE] [--engine chromium|firefox|webkit] [--seconds 10]
                                  [--rounds 3] [--loads 5]

SITE is the folder `scripts/web.sh build` writes (default build/web/site). --engine sets
PELINVORT_BROWSER, the harness's choice of browser (default: the setting, else chromium). The
browser runs as a player's does: no console capture (`PageSession(..., console=False)`). It
prints:

- the bytes a browser downloads to play: each file the page fetched (the browser's own
  resource timing), raw and as gzip -9 would send it, and their sums;
- the time from navigation to the first frame of the menu (the page's own clock, from
  `Module.firstFrame()`), over --loads fresh loads, each in a new browser profile;
- per session (idle: Space, then no keys; played: a move key every 200 ms, walking rows to
  and fro, Space 50 ms after each to resume a lost game), over --rounds rounds of --seconds s
  each, game and empty page in turn: frames a second and the least gap between frames (the
  page's stamps of its lines, read once at the end, since a script run in the page holds up
  its frames; the gap across a lost game, which prints nothing until its Space, left out, as
  `bench.frames` does), the browser's CPU seconds per 1000 frames (the lost games' frames
  counted in; the engine's
  processes found by name among this program's descendants, with all of theirs: Chromium's
  browser, renderer, GPU and network processes; firefox-esr or firefox and its content
  processes; MiniBrowser, WebKitWebProcess, WebKitNetworkProcess; the drivers left out;
  /proc), and, played, key to canvas: from a move key's event timeStamp to the first
  putImageData or drawImage on the canvas after it (both pages' contexts hooked), mean and
  p90, over the keys that changed the canvas before the next key.

The empty page is what the game's loop costs less the game: a canvas of the same size, one
console.log a frame of a count (the keys it has seen, as the game prints its moves), the
same keys, and on a key the whole canvas put anew in its next frame, as the game's page
does. It keeps the game's pacing rule (a frame no sooner than 10 ms after the start of the
one before, no catching up), with the cheapest wait that keeps it: a 10 ms timer asked for
at each frame's start, and a message hop in the rare call that the browser's rounding brings
early. That is the fair floor: any loop that keeps the rule waits at least that much, so the
game's ratio to it is what its own frame and its way of keeping time close to 100 frames a
second cost. Its frames a second are printed beside the game's (a browser's timer calls
late, so it makes fewer than 100); the CPU figures are per frame.

Figures are medians over the rounds; the ratios are of figures taken in the same run.
"""

import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from tests import harness
from tests.harness.page import PageSession, program

from .frames.figures import cpu_seconds, game_over_frames, game_overs
from .frames.keys import played_key

ROOT = Path(__file__).resolve().parent.parent
KEY_INTERVAL = 0.2
SPACE_AFTER = 0.05

# What the game's loop does less the game (see the docstring).
EMPTY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>empty loop</title></head>
<body style="margin:0;background:#101010">
<canvas id="canvas" width="480" height="360" tabindex="0"
  style="display:block;width:480px;height:360px;outline:none"></canvas>
<script>
"use strict";
var Module = (function () {
  const canvas = document.getElementById("canvas");
  const context = canvas.getContext("2d");
  const image = context.createImageData(canvas.width, canvas.height);
  const hop = new MessageChannel();
  const lines = [], times = [];
  let last = -Infinity, first = null, keys = 0, drawn = 0;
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
    if (first === null) first = now;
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
      const taken = lines.splice(0), at = times.splice(0);
      return timed ? taken.map((line, i) => [line, at[i]]) : taken;
    },
    stopped() { return null; },
    firstFrame() { return first; },
  };
})();
</script></body></html>
"""

# Notes each canvas update and each key's event time in the measured page, on the page's
# clock (event timeStamps and performance.now() share the time origin).
HOOK = """
if (!window.benchDraws) {
  const draws = (window.benchDraws = []), keys = (window.benchKeys = []);
  for (const name of ["putImageData", "drawImage"]) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      if (this.canvas === Module.canvas) draws.push(performance.now());
      return original.apply(this, args);
    };
  }
  window.addEventListener("keydown", (event) => keys.push([event.code, event.timeStamp]), true);
}
return [window.benchDraws.length, window.benchKeys.length];
"""
MOVE_CODES = {"KeyD", "KeyA", "KeyW", "KeyS"}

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
        sys.exit(f"web: no {engine} process runs the page (does the harness open {engine}?)")
    total = 0.0
    for pid in pids:
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass  # ended meanwhile
    return total


def downloads(site):
    """[(name, raw bytes, gzip bytes)] of what a fresh page fetched, the page included."""
    with PageSession(site, console=False) as game:
        game.find_window()
        fetched = script(game, "return performance.getEntriesByType('resource').map(e => e.name);")
    names = ["index.html"] + [url.rsplit("/", 1)[1] for url in fetched]
    sizes = []
    for name in dict.fromkeys(names):
        data = (Path(site) / name).read_bytes()
        sizes.append((name, len(data), len(gzip.compress(data, 9, mtime=0))))
    return sizes


def first_frames(site, loads):
    """Milliseconds from navigation to the first menu frame, one fresh browser a load."""
    times = []
    for _ in range(loads):
        with PageSession(site, console=False) as game:
            game.find_window()
            times.append(game.first_frame())
    return times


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
    found = []
    for (code, at), following in zip(keys, keys[1:] + [(None, float("inf"))]):
        if code not in MOVE_CODES:
            continue
        after = next((d for d in draws if d >= at), None)
        if after is not None and after < following[1]:
            found.append(after - at)
    return found


def measure(game, engine, session, seconds, loses):
    """(frames a second, least gap in ms, CPU seconds per 1000 frames, [key to canvas
    ms]) over `seconds`; `loses`: the page is the game, whose lost games print nothing."""
    start_line = game.line_count()  # what came before
    start_stamp = len(game.page_stamps)
    draws_before, keys_before = script(game, HOOK)
    cpu_before = browser_cpu(engine)
    began = time.monotonic()
    pressed = 0
    while time.monotonic() - began < seconds:
        if session == "played":
            # Space some frames after the move, so that both never share a frame: Space
            # first and then a move onto a virus would leave the game over until the next.
            game.key(played_key(pressed))
            time.sleep(SPACE_AFTER)
            game.key("space")
            pressed += 1
        # The lines are read once, at the end (the page keeps them for its reader): a
        # script run in the page holds up its frames, and no player's page has one.
        time.sleep(KEY_INTERVAL - (time.monotonic() - began) % KEY_INTERVAL)
    cpu = browser_cpu(engine) - cpu_before
    ended = time.monotonic() - began
    draws, keys = script(game, "return [window.benchDraws, window.benchKeys];")
    counts = [int(line) for line in game.lines[start_line:]]
    stamps = game.page_stamps[start_stamp:]
    if len(stamps) < 2 or (stamps[-1] - stamps[0]) / 1000 < ended - 0.5:
        return None  # the game stage ended (a win): the frames stopped
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    # A lost game prints nothing until its Space: the gap across it is no gap between
    # game-stage frames, but the CPU ran its frames too.
    lost = set(game_overs(stamps, counts)) if loses else set()
    frame_gaps = [gap for i, gap in enumerate(gaps, 1) if i not in lost]
    frames = len(stamps) - 1 + game_over_frames(stamps, lost)
    latencies = key_latencies(draws[draws_before:], [tuple(k) for k in keys[keys_before:]])
    return (
        len(frame_gaps) / (sum(frame_gaps) / 1000),
        min(gaps),
        cpu / frames * 1000,
        latencies,
    )


def run(site, engine, session, seconds, loses, attempts=5):
    """measure() on a fresh page; a fresh deal again where a win ended the frames."""
    for _ in range(attempts):
        with PageSession(site, console=False) as game:
            game.find_window()
            script(game, HOOK)
            game.start_game()
            game.wait_more_lines(100)  # past the start's own work
            figures = measure(game, engine, session, seconds, loses)
        if figures is not None:
            return figures
    sys.exit(f"web: every one of {attempts} {session} runs of {site} ended early")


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site", nargs="?", default=str(ROOT / "build" / "web" / "site"))
    parser.add_argument(
        "--engine",
        choices=sorted(ENGINE_PROCESSES),
        default=os.environ.get("PELINVORT_BROWSER") or "chromium",
        help="the browser the harness opens (sets PELINVORT_BROWSER)",
    )
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--sessions", nargs="+", default=["idle", "played"])
    parser.add_argument(
        "--desktop",
        default=str(ROOT / "build" / "release" / "pelinvort"),
        help="the desktop game, to compare its cells with the page's (skipped if missing)",
    )
    args = parser.parse_args()
    os.environ["PELINVORT_BROWSER"] = args.engine
    if not harness.is_page(args.site):
        sys.exit(f"web: {args.site} is no page's folder; build it with scripts/web.sh build DIR")

    sizes = downloads(args.site)
    print("downloaded by a fresh page: file, raw bytes, gzip -9 bytes")
    for name, raw, packed in sizes:
        print(f"  {name:22} {raw:>9,} {packed:>9,}")
    raw, packed = sum(s[1] for s in sizes), sum(s[2] for s in sizes)
    print(f"  {'all':22} {raw:>9,} {packed:>9,}\n")

    if os.access(args.desktop, os.X_OK):
        print("a cell, desktop against page: largest and mean difference of a channel (0-255)")
        for kind, (largest, mean) in sorted(picture_differences(args.site, args.desktop).items()):
            print(f"  {kind:8} {largest:4} {mean:6.2f}")
        print()

    times = first_frames(args.site, args.loads)
    print(
        f"navigation to the first menu frame, {len(times)} loads: median "
        f"{statistics.median(times):.0f} ms, max {max(times):.0f} ms\n"
    )

    with tempfile.TemporaryDirectory(prefix="pelinvort-empty-") as empty:
        (Path(empty) / "index.html").write_text(EMPTY_PAGE)
        pages = {"game": args.site, "empty": empty}
        results = {(s, p): [] for s in args.sessions for p in pages}
        for round_number in range(args.rounds):
            for session in args.sessions:
                order = list(pages) if round_number % 2 == 0 else list(pages)[::-1]
                for page in order:
                    figures = run(pages[page], args.engine, session, args.seconds, page == "game")
                    results[(session, page)].append(figures)
                    fps, gap, cpu, latencies = figures
                    keys = f", key to canvas {key_figures(latencies)}" if latencies else ""
                    print(
                        f"  round {round_number + 1} {session:6} {page:5}: {fps:6.2f} frames/s, "
                        f"least gap {gap:5.2f} ms, {cpu:.3f} CPU s / 1000 frames{keys}",
                        flush=True,
                    )
    print(
        "\n| session | frames a second: game / empty | least gap ms: game / empty "
        "| browser CPU s per 1000 frames: game / empty | game ÷ empty "
        "| key to canvas ms, mean / p90: game; empty |"
    )
    print("|---|---|---|---|---|---|")
    for session in args.sessions:
        game, empty = (
            [statistics.median(f[i] for f in results[(session, page)]) for i in range(3)]
            for page in ("game", "empty")
        )
        keys = [
            key_figures([ms for f in results[(session, page)] for ms in f[3]])
            for page in ("game", "empty")
        ]
        print(
            f"| {session} | {game[0]:.2f} / {empty[0]:.2f} | {game[1]:.2f} / {empty[1]:.2f} "
            f"| {game[2]:.3f} / {empty[2]:.3f} | {game[2] / empty[2]:.2f} | {keys[0]}; {keys[1]} |"
        )
    print(f"\nmachine: {os.cpu_count()} CPUs; {engine_version(args.engine)}")


if __name__ == "__main__":
    main()

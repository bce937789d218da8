"""The page's figures in headless Chromium on this machine, side by side in one run.

    /usr/bin/python3 -m bench.web [SITE] [--seconds 10] [--rounds 3] [--loads 5]

SITE is the folder `scripts/web.sh build` writes (default build/web/site). It prints:

- the bytes a browser downloads to play: each file the page fetched (the browser's own
  resource timing), raw and as gzip -9 would send it, and their sums;
- the time from navigation to the first frame of the menu (the page's own clock, from
  `Module.firstFrame()`), over --loads fresh loads, each in a new browser profile;
- per session (idle: Space, then no keys; played: a move key every 200 ms, walking rows to
  and fro, Space after each to resume a lost game), over --rounds rounds of --seconds s
  each, game and empty page in turn: frames a second and the least gap between frames
  (the page's stamps of its lines), and the browser's CPU seconds per 1000 frames (all of
  Chromium's processes: browser, renderer, GPU, network; /proc), beside an empty page
  whose loop runs 100 times a second on a canvas of the same size and draws nothing.
  The empty page gets the same keys.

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

from .frames.figures import cpu_seconds
from .frames.keys import played_key

ROOT = Path(__file__).resolve().parent.parent
KEY_INTERVAL = 0.2
SPACE_AFTER = 0.05
# No line for this long: the game stage was left (a lost game, until its Space).
OFF_STAGE_MS = 50

# What the game's loop does less the game: a canvas of the same size and a 100-a-second
# timer loop that prints nothing and draws nothing, counted as the game's lines are.
EMPTY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>empty loop</title></head>
<body style="margin:0;background:#101010">
<canvas id="canvas" width="480" height="360" style="width:480px;height:360px"></canvas>
<script>
"use strict";
var Module = (function () {
  const canvas = document.getElementById("canvas");
  const lines = [], times = [];
  let next = performance.now(), first = null;
  function tick() {
    const now = performance.now();
    if (first === null) first = now;
    lines.push("0");
    times.push(now);
    next = Math.max(next + 10, now);
    setTimeout(tick, next - performance.now());
  }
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


def process_tree(root):
    """The pids of `root` and all its descendants."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def browser_cpu(browser):
    """CPU seconds so far of chromedriver's Chromium, all its processes."""
    total = 0.0
    for pid in process_tree(browser.driver.service.process.pid):
        try:
            total += cpu_seconds(pid)
        except OSError:
            pass  # ended meanwhile
    return total


def downloads(site):
    """[(name, raw bytes, gzip bytes)] of what a fresh page fetched, the page included."""
    with PageSession(site, console=False) as game:
        game.find_window()
        fetched = game.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name);"
        )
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


def measure(game, browser, session, seconds):
    """(frames a second, least gap in ms, CPU seconds per 1000 frames) over `seconds`."""
    game.line_count()  # what came before
    start_stamp = len(game.page_stamps)
    cpu_before = browser_cpu(browser)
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
        game.line_count()
        time.sleep(KEY_INTERVAL - (time.monotonic() - began) % KEY_INTERVAL)
    game.line_count()
    cpu = browser_cpu(browser) - cpu_before
    ended = time.monotonic() - began
    stamps = game.page_stamps[start_stamp:]
    if len(stamps) < 2 or (stamps[-1] - stamps[0]) / 1000 < ended - 0.5:
        return None  # the game stage ended (a win): the frames stopped
    frames = len(stamps) - 1
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    # A lost game prints nothing until its Space: such a stretch is no gap between
    # game-stage frames.
    frame_gaps = [g for g in gaps if g < OFF_STAGE_MS]
    return len(frame_gaps) / (sum(frame_gaps) / 1000), min(gaps), cpu / frames * 1000


def run(site, session, seconds, attempts=5):
    """measure() on a fresh page; a fresh deal again where a win ended the frames."""
    for _ in range(attempts):
        with PageSession(site, console=False) as game:
            game.find_window()
            game.start_game()
            game.wait_more_lines(100)  # past the start's own work
            figures = measure(game, game.browser, session, seconds)
        if figures is not None:
            return figures
    sys.exit(f"web: every one of {attempts} {session} runs of {site} ended early")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site", nargs="?", default=str(ROOT / "build" / "web" / "site"))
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
                    figures = run(pages[page], session, args.seconds)
                    results[(session, page)].append(figures)
                    fps, gap, cpu = figures
                    print(
                        f"  round {round_number + 1} {session:6} {page:5}: {fps:6.2f} frames/s, "
                        f"least gap {gap:5.2f} ms, {cpu:.3f} CPU s / 1000 frames",
                        flush=True,
                    )
    print(
        "\n| session | frames a second: game / empty | least gap ms: game / empty "
        "| browser CPU s per 1000 frames: game / empty | game ÷ empty |"
    )
    print("|---|---|---|---|---|")
    for session in args.sessions:
        game = [statistics.median(f[i] for f in results[(session, "game")]) for i in range(3)]
        empty = [statistics.median(f[i] for f in results[(session, "empty")]) for i in range(3)]
        print(
            f"| {session} | {game[0]:.2f} / {empty[0]:.2f} | {game[1]:.2f} / {empty[1]:.2f} "
            f"| {game[2]:.3f} / {empty[2]:.3f} | {game[2] / empty[2]:.2f} |"
        )
    version = subprocess.run(
        [program("chromium", "PELINVORT_CHROMIUM"), "--version"], capture_output=True, text=True
    ).stdout.strip()
    print(f"\nmachine: {os.cpu_count()} CPUs; {version}")


if __name__ == "__main__":
    main()

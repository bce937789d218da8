#!/usr/bin/env python3
"""A long session of the real game in Xvfb: resident memory over time, and the trace's count.

Runs the game (build/release/pelinvort by default) in a private Xvfb with copies of
assets/*, presses Space, then a move key about every --interval seconds for --minutes
minutes, and Space after each game over or win. Every --sample seconds it reads VmRSS
from /proc/PID/status. At the end it asks the window to close, reads the rest of the
lines and prints: the moves sent, the Spaces that resumed play, whether it was won, the
frames (lines), the peak VmRSS and VmHWM, and the slope of VmRSS in KiB per minute, a
least-squares line over the samples after the first minute. A flat slope is what a
session without a leak shows.

The trace's last count must equal the move keys that the game stage handled. The
script knows which those are without guessing at time: only our keys change the stage,
so a move key is sent only once the count has caught up with every key sent so far and
one more game-stage line has come after the line that first showed it (the game stage
was still running after the last key was handled). When the lines stop, Space follows,
and moves go on once two more lines have come: on the win screen each Space runs one
game-stage frame only, and one Space is out at a time. One line and then none may be a
win, which a screenshot tells ("You win!" on black); no move is sent after a win. A wait
that runs out only leads to Space or a look at the screen, never to a count.

The moves walk at random inside the top-left 8 x 6 cells, off the crystals seen on the
first game-stage screen, judged from where the keys should have taken the player (a
refused move is not seen, so now and then the walk leans left and up to come back):
the player digs, viruses grow into the dug cells and catch it, and a win, after which
no move counts, is rare. Once the walk's cells are infected most moves end in a game
over, and the pace is then set by noticing it (QUIET_SECONDS).

Examples:
  /usr/bin/python3 -m bench.soak              # ten minutes, from the repository root
  /usr/bin/python3 -m bench.soak --minutes 60 --sample 10
"""

import argparse
import os
import random
import shutil
import sys
import time
from pathlib import Path

from tests import harness

ROOT = Path(__file__).resolve().parent.parent

BOX_COLUMNS, BOX_ROWS = 8, 6
STEP = {"d": (1, 0), "a": (-1, 0), "w": (0, -1), "s": (0, 1)}
# Lines stop for this long: look at the screen.
QUIET_SECONDS = 0.1


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--minutes", type=float, default=10.0, help="length (default 10)")
    parser.add_argument(
        "--interval", type=float, default=0.05, help="seconds between move keys (default 0.05)"
    )
    parser.add_argument(
        "--sample", type=float, default=3.0, help="seconds between memory samples (default 3)"
    )
    parser.add_argument("--seed", type=int, default=None, help="seed of the walk")
    parser.add_argument("--game", default=str(ROOT / "build/release/pelinvort"))
    parser.add_argument("--assets", default=str(ROOT / "assets"))
    parser.add_argument(
        "--env",
        action="append",
        default=[],
        metavar="KEY=VAL",
        help="environment for the game, e.g. SDL_RENDER_DRIVER=software",
    )
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.assets = os.path.abspath(args.assets)
    return args


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def slope_per_minute(samples):
    """Least-squares slope of (seconds, KiB) pairs, in KiB per minute."""
    n = len(samples)
    if n < 2:
        return float("nan")
    mean_t = sum(t for t, _ in samples) / n
    mean_v = sum(v for _, v in samples) / n
    var = sum((t - mean_t) ** 2 for t, _ in samples)
    if var == 0:
        return float("nan")
    cov = sum((t - mean_t) * (v - mean_v) for t, v in samples)
    return cov / var * 60.0


def screen_stage(shot):
    """'win' or not, from what the window shows."""
    # "You win!" stands at (150, 100); the board is far brighter than black.
    if shot.mean() < 20 and shot.crop(150, 100, 200, 50).count(harness.is_white) > 300:
        return "win"
    return "other"


class Walk:
    """Random move keys that keep where the player should be inside the box."""

    def __init__(self, rng, avoid):
        self.rng = rng
        self.avoid = set(avoid)
        self.cell = (1, 1)
        self.sent = 0

    def next_key(self):
        self.sent += 1
        if self.sent % 200 == 0:
            keys = ["a", "w"]  # lean back: refused moves leave the player off its cell
        else:
            keys = [
                k
                for k, (dx, dy) in STEP.items()
                if 0 <= self.cell[0] + dx < BOX_COLUMNS
                and 0 <= self.cell[1] + dy < BOX_ROWS
                and (self.cell[0] + dx, self.cell[1] + dy) not in self.avoid
            ] or ["a", "w"]
        key = self.rng.choice(keys)
        dx, dy = STEP[key]
        self.cell = (
            min(max(self.cell[0] + dx, 0), BOX_COLUMNS - 1),
            min(max(self.cell[1] + dy, 0), BOX_ROWS - 1),
        )
        return key


class Session:
    def __init__(self, game, args):
        self.game, self.args = game, args
        self.moves = 0  # move keys sent, each handled in the game stage
        self.resumed = 0  # Space after a stop: game overs, and stops that were only slow
        self.won = False
        self.won_at = None
        self.spaces_after_win = 0
        self.samples = []  # (seconds since start, VmRSS KiB)
        self.started = time.monotonic()
        self.next_sample = self.started

    def sample(self):
        now = time.monotonic()
        if now >= self.next_sample:
            self.samples.append((now - self.started, status_kib(self.game.proc.pid, "VmRSS")))
            self.next_sample = now + self.args.sample

    def wait_flowing(self, since, deadline):
        """Waits for two lines after the first `since` lines; False when they stop."""
        quiet_from = time.monotonic()
        seen = self.game.line_count()
        while self.game.line_count() < since + 2:
            self.sample()
            now = time.monotonic()
            if self.game.line_count() != seen:
                seen, quiet_from = self.game.line_count(), now
            if now - quiet_from > QUIET_SECONDS or now > deadline or not self.game.alive():
                return False
            time.sleep(0.002)
        return True

    def handled_and_still_game(self, deadline):
        """True once the count shows every key sent and a game-stage line came after the
        line that first showed it; False when the lines stop first."""
        quiet_from = time.monotonic()
        seen = self.game.line_count()
        while True:
            self.sample()
            counts = self.game.counts_since(max(0, seen - 2))
            now = time.monotonic()
            if len(counts) >= 2 and counts[-1] == counts[-2] == self.moves:
                return True
            if counts and counts[-1] > self.moves:
                raise harness.HarnessError(f"count {counts[-1]} ahead of {self.moves} keys")
            if self.game.line_count() != seen:
                seen, quiet_from = self.game.line_count(), now
            if now - quiet_from > QUIET_SECONDS or now > deadline or not self.game.alive():
                return False
            time.sleep(0.002)

    def resume(self, deadline):
        """The lines have stopped: Space, and wait for them to flow again.

        Two lines after a Space show the game stage running on: on the win screen each
        Space runs one game-stage frame, and only one Space is out at a time. One line and
        then none may be a win; the screen tells.
        """
        while time.monotonic() < deadline and self.game.alive():
            before = self.game.line_count()
            self.game.key("space")
            if self.wait_flowing(before, deadline):
                self.resumed += 1
                return
            if (
                self.game.line_count() == before + 1
                and screen_stage(self.game.screenshot()) == "win"
            ):
                self.won = True
                self.won_at = time.monotonic() - self.started
                return

    def run(self):
        end = self.started + self.args.minutes * 60.0
        self.game.start_game()
        self.wait_flowing(0, time.monotonic() + harness.WAIT_TIMEOUT)
        # Crystals do not move: keep off them, so that a win, after which no move counts,
        # comes only when a refused move has put the player off where the walk thinks.
        grid = harness.Classifier(self.args.assets).board(self.game.screenshot())
        crystals = [
            (c, r) for r, row in enumerate(grid) for c, kind in enumerate(row) if "crystal" in kind
        ]
        walk = Walk(random.Random(self.args.seed), crystals)
        last_key = 0.0
        while time.monotonic() < end and self.game.alive():
            self.sample()
            if self.won:
                # Only the win screen is left; Space now and then still runs a frame.
                time.sleep(self.args.sample)
                before = self.game.line_count()
                self.game.key("space")
                self.game.wait_lines(before + 1)
                self.spaces_after_win += 1
                continue
            deadline = time.monotonic() + harness.WAIT_TIMEOUT
            if not self.handled_and_still_game(deadline):
                self.resume(deadline)
                continue
            wait = last_key + self.args.interval - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            self.game.key(walk.next_key())
            self.moves += 1
            last_key = time.monotonic()


def main():
    args = parse_args()
    for item in args.env:
        if "=" not in item:
            sys.exit(f"--env wants KEY=VAL, not {item!r}")
    xvfb = harness.XServer().start()
    work = harness.make_workdir(args.assets)
    env = xvfb.env()
    env.update(item.split("=", 1) for item in args.env)
    game = harness.Game(args.game, work, xvfb, env).start()
    try:
        game.find_window()
        session = Session(game, args)
        session.run()
        session.sample()
        peak_rss = max(v for _, v in session.samples)
        hwm = status_kib(game.proc.pid, "VmHWM")
        game.request_close()
        status = game.wait_exit()
        counts = game.counts_since(0)
        after_first_minute = [(t, v) for t, v in session.samples if t >= 60.0]
        falls = sum(1 for a, b in zip(counts, counts[1:]) if b < a)
        print(f"game: {args.game}")
        won = f"won after {session.won_at / 60:.1f} min" if session.won else "not won"
        print(
            f"minutes: {(time.monotonic() - session.started) / 60:.1f}, move keys sent: "
            f"{session.moves}, resumed with Space: {session.resumed}, {won}"
        )
        print(
            f"lines (game-stage frames): {len(counts)}, last count: "
            f"{counts[-1] if counts else None}, counts falling: {falls}, exit status: {status}"
        )
        print(
            f"VmRSS samples: {len(session.samples)}, first {session.samples[0][1]} KiB, "
            f"last {session.samples[-1][1]} KiB, peak {peak_rss} KiB; VmHWM {hwm} KiB"
        )
        by_minute = {}
        for t, v in session.samples:
            by_minute.setdefault(int(t // 60), v)
        print(
            "VmRSS at each minute (KiB): " + " ".join(str(v) for _, v in sorted(by_minute.items()))
        )
        print(
            f"VmRSS slope after the first minute: {slope_per_minute(after_first_minute):.1f} "
            f"KiB/min over {len(after_first_minute)} samples"
        )
        ok = status == 0 and counts and counts[-1] == session.moves and falls == 0
        print(
            "trace count equals the move keys the game stage handled"
            if ok
            else f"MISMATCH: last count {counts[-1] if counts else None}, {session.moves} keys"
        )
        if game.stderr:
            print(f"stderr: {game.stderr.decode(errors='replace').strip()}")
        return 0 if ok else 1
    finally:
        game.kill()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Peak memory of a start with one picture replaced: the game's own pictures, the largest
pictures the size limit takes, and some it refuses.

usage: /usr/bin/python3 -m bench.picture_memory [--markdown FILE] [BINARY [ASSETS]]
       (from the repository's root; by default build/release/pelinvort and assets/)

Each case runs the game once, under an Xvfb of its own, in a fresh folder where one picture
is replaced. A start is known by its menu (the white title; the pictures are read by then)
and ended with SIGTERM; a refusal ends by itself. The figure is the process's peak resident
memory, as /usr/bin/time reports it ("Maximum resident set size" with -v).

It prints each case on standard error as it ends, then a table, one row a case: the case
(what replaced the picture: its kind and size), the picture's file, the peak memory in MiB,
and what was seen (started and ended by SIGTERM, or refused with its exit status);
--markdown also writes the table to FILE, for docs/figures/picture_memory.md.
"""

import argparse
import os
import shlex
import shutil
import signal
import sys
import time

from tests import harness
from tests.harness import big_pictures
from tests.harness.big_pictures import PALETTE, RGB, RGBA

from measure import fragment

DEADLINE = 120.0  # bounds a hang

CASES = [
    # (what, picture replaced, maker; None: the game's own pictures)
    ("the game's own pictures", None, None),
    ("PNG with alpha, 4000 x 4000", "Alien3_0.png", big_pictures.png(4000, 4000, RGBA)),
    ("PNG with alpha, 8192 x 6144", "Alien3_0.png", big_pictures.png(8192, 6144, RGBA)),
    ("PNG, RGB, 8192 x 8192", "Alien2_0.png", big_pictures.png(8192, 8192, RGB)),
    (
        "JPEG, 8192 x 8192",
        "player.jpg",
        big_pictures.pillow("RGB", 8192, 8192, "JPEG", (200, 40, 20), quality=90),
    ),
    (
        "JPEG, progressive, no subsampling, 8192 x 8192",
        "player.jpg",
        big_pictures.pillow(
            "RGB", 8192, 8192, "JPEG", (200, 40, 20), quality=90, progressive=True, subsampling=0
        ),
    ),
    ("PNG with a palette, 14000 x 14000", "8.png", big_pictures.png(14000, 14000, PALETTE)),
    ("GIF, 14000 x 14000, as 8.png", "8.png", big_pictures.pillow("P", 14000, 14000, "GIF", 1)),
    ("named pipe", "player.jpg", os.mkfifo),
    ("PNG with alpha, 8192 x 6200", "Alien3_0.png", big_pictures.png(8192, 6200, RGBA)),
    (
        "JPEG, 8200 x 8200",
        "player.jpg",
        big_pictures.pillow("RGB", 8200, 8200, "JPEG", (200, 40, 20), quality=90),
    ),
    ("PNG with a palette, 20000 x 20000", "8.png", big_pictures.png(20000, 20000, PALETTE)),
    ("GIF, 14200 x 14200, as 8.png", "8.png", big_pictures.pillow("P", 14200, 14200, "GIF", 1)),
]


TIME = "/usr/bin/time"
PEAK_PREFIX = "peak KiB "


class MeasuredGame(harness.Game):
    """The game started by /usr/bin/time, which prints the game's peak on stderr, last.

    Not measured from this process: a child's peak counts the memory of the process it was
    forked from until it starts the game, and this one holds pictures of hundreds of MiB."""

    def __init__(self, binary, cwd, xserver):
        super().__init__(binary, cwd, xserver, command=[TIME, "-f", PEAK_PREFIX + "%M", binary])

    def terminate(self):
        with open(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children") as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)

    def ended(self):
        """(exit status, the game's own stderr, peak KiB)."""
        status = self.wait_exit(DEADLINE)
        lines = self.stderr.decode(errors="replace").splitlines()
        peak = int(lines[-1].removeprefix(PEAK_PREFIX))
        own = [line for line in lines[:-1] if not line.startswith("Command exited with")]
        return status, "\n".join(own), peak


def measure(binary, assets, picture, maker):
    """(how it ended, peak KiB)."""
    work = harness.make_workdir(assets, missing=(picture,) if picture else ())
    xvfb = harness.XServer()
    try:
        if maker:
            maker(os.path.join(work, picture))
        game = MeasuredGame(binary, work, xvfb.start())
        game.start()
        try:
            deadline = time.monotonic() + DEADLINE
            while game.alive() and not game.menu_shown():
                if time.monotonic() > deadline:
                    return f"HUNG: no menu and no exit in {DEADLINE:.0f} s", None
                time.sleep(0.05)
            started = game.alive()
            if started:
                game.terminate()
            status, err, peak = game.ended()
            if started:
                return f"started; SIGTERM: exit {status}", peak
            return f"exit {status}: {err.replace(work, 'WORK')}", peak
        finally:
            game.kill()
    finally:
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    # The whole docstring: what it prints, and how.
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("binary", nargs="?", default="build/release/pelinvort")
    parser.add_argument("assets", nargs="?", default="assets")
    parser.add_argument("--markdown", metavar="FILE", help="also write the table to FILE")
    args = parser.parse_args()
    binary, assets = os.path.abspath(args.binary), os.path.abspath(args.assets)
    rows = []
    for what, picture, maker in CASES:
        seen, peak = measure(binary, assets, picture, maker)
        figure = "-" if peak is None else f"{peak / 1024:.1f}"
        rows.append((what, picture or "", figure, seen))
        print(f"{what}: {figure} MiB ({seen})", file=sys.stderr, flush=True)
    widths = [max(len(r[i]) for r in rows + [("case", "file", "peak MiB", "")]) for i in range(3)]
    print(
        f"{'case'.ljust(widths[0])}  {'file'.ljust(widths[1])}  {'peak MiB'.rjust(widths[2])}  seen"
    )
    for what, picture, peak, seen in rows:
        print(
            f"{what.ljust(widths[0])}  {picture.ljust(widths[1])}  {peak.rjust(widths[2])}  {seen}"
        )
    if args.markdown:
        table = ["| case | file | peak MiB | seen |", "|---|---|---|---|"]
        table += [
            f"| {what} | {('`' + picture + '`') if picture else '-'} | {peak} | {seen} |"
            for what, picture, peak, seen in rows
        ]
        command = shlex.join(["/usr/bin/python3", "-m", "bench.picture_memory", *sys.argv[1:]])
        fragment.write(args.markdown, "Peak memory of a start, per picture", command, table)


if __name__ == "__main__":
    main()

"""The command line of the frame benchmark; its help is the benchmark's description."""

import argparse
import os
import shlex
import sys
from pathlib import Path

from measure.targets import SESSIONS

ROOT = Path(__file__).resolve().parent.parent.parent
PICTURE_SETS = ["own", "blended"]

DESCRIPTION = """Frame rate, frame gaps, CPU, memory and instructions of the game, side by
side with the floor and the limit, over two sessions and two picture sets.

Three programs:
  game   the game itself;
  floor  pelinvort_floor: the game's per-frame platform work (same window,
         pictures, text, frame cap and one stdout line per frame) with a full
         redraw of a board like a fresh deal in every game-stage frame: 198
         tile copies, as a game that draws every tile anew;
  limit  the floor run with PELINVORT_FLOOR_TILES=none: the same binary and
         start-up, but no tiles (clear, text, present, trace line, cap), the
         least a game-stage frame can cost.
Two sessions:
  idle    Space, then no keys;
  played  Space, then a move key every --key-interval seconds (0.2), walking
          rows to and fro (14 steps right, one down, 14 left, one down, ...,
          up again after the last row), so that every move digs or pushes
          into cells not yet visited, stones fall into the dug cells and
          viruses spread into them. The floor and the limit get the same
          keys and only count them.
Two picture sets:
  own      assets/;
  blended  the same five pictures with every pixel's alpha at 85 % of what it
           was (Pillow, in a temporary folder), so that every tile is
           blended, the costly case. The two .jpg names then hold PNG data:
           JPEG has no alpha, and SDL_image's IMG_Load, which the game and the
           floor use, tells the format by the file's content, not its name.
           The bench checks that all five come out with transparent pixels.

Every program runs in a temporary folder holding a copy of the set, under a
fresh Xvfb display of its own (the tests' XServer, tests/harness), with
SDL_RENDER_DRIVER=software unless --env says otherwise: the targets are for
the software renderer, which the game also picks itself where there is no
GPU; --env SDL_RENDER_DRIVER= (empty) leaves the choice to each program.

The end of a game stage. A move can end on a virus (a game over: no more
lines until Space, which resumes a lost game) or collect the third crystal (a
win: from then on each Space gives one game-stage frame). So Space is pressed
as soon as a line shows a move (harmless in the game stage; the floor and the
limit get it too): a lost game resumes a frame or two later. A line that
follows a line with a move after more than 1.5 times the usual gap comes
after a game over: that gap is left out of the gaps and of the frames per
second, and the game-over frames in it, which print no line but cost CPU and
instructions, are counted as frames there (as many as the gap holds usual
gaps, less one; stuck on a virus cell the walk loses often). When the lines
pause (4 times their recent median gap, at least 50 ms) Space is pressed too;
if two such Spaces give no more than two lines each and a screenshot shows
the win screen (white text on black, no red), the game was won: that run is
shown, left out of the medians, and made again with a fresh deal (up to 5
times). An idle board cannot end its game stage.

Timed runs (the default, and --timed). Each round runs every program in
every (session, picture set) in turn, the order of the programs rotating
from one round to the next. For each run it:
  - times start-up: from starting the process to its window being mapped
    (polled every few ms with `xdotool search --onlyvisible --pid`);
  - presses Space after 0.3 s of menu, then reads stdout for --warmup plus
    --seconds seconds of game stage, stamping each line with time.monotonic()
    as it is read (so each stamp stands for the time its frame ran; the gaps
    carry the jitter of the work before the line and of this reader, so a
    gap can be under 10 ms although frames never start closer);
  - leaves out the first --warmup seconds, then reports frames per second,
    the p50, p99, max and min gap between consecutive lines, CPU seconds per
    1000 frames over the measured stretch, the frame cap included (the
    threads' run time from /proc/PID/task/*/schedstat, in nanoseconds; when a
    thread came or went meanwhile, utime+stime from /proc/PID/stat), the
    display server's CPU seconds per 1000 of the same frames (its Xvfb
    process, measured the same way over the same stretch: what the program's
    presents cost the server) and the total of the two, the share of the
    program's CPU in Mesa's llvmpipe threads (tells which renderer really
    draws), peak resident memory (VmHWM just before the end) and start-up;
  - sends SIGTERM (SDL turns it into a quit request) and checks status 0.

Instructions (the default, and --callgrind N). Each program runs twice in
every (session, picture set) under `valgrind --tool=callgrind`, once for N
and once for 4N game-stage lines, then SIGTERM (the lines printed are counted
to the end). In the played session move key k is sent when line 20k is read
(--key-interval at 100 frames a second), so both runs get the same keys at
the same frame counts and the long run's first N frames are made like the
short run's. Start-up, the menu frames before Space and shutdown cost about
the same in both runs and cancel out, so (I_long - I_short) / (frames_long -
frames_short) is the cost of one game-stage frame (frames: the lines, plus
the game-over frames told as above). The frame cap's wait() is
left out of the counts (--toggle-collect): how long it spins depends on the
clock, not on the work. Threads are summed. The game deals a fresh random
board each run, so its figure moves by a few percent from run to run.

At the end a table per (session, picture set): each program's medians, the
game's ratios to the floor and to the limit, and a line per target with PASS
or FAIL (the targets are data: TARGETS in measure/targets.py): played,
instructions per game-stage frame <= 0.2 x floor and <= 2 x limit; idle,
<= 1.3 x limit; both, CPU per 1000 frames <= 0.4 x floor and <= 0.9 x limit;
the display server's CPU per 1000 frames, idle <= 0.1 x the limit's, played
<= 0.3 x; program plus server, idle <= 0.4 x the limit's, played <= 0.5 x;
>= 99.5 frames per second, peak memory <= 1.1 x floor.

--quick (1 round of 3 s, N = 40) runs the whole matrix small. A target missed
(FAIL) makes the exit status 1. --markdown FILE also writes the end tables as a
Markdown fragment (for docs/figures/), with the command, the commit and the
machine.

Run from the repository's root, on Debian's interpreter (it imports the
tests' package, tests/harness, which needs python3-pil and python3-xlib).

Examples:
  /usr/bin/python3 -m bench.frames                  # the whole matrix
  /usr/bin/python3 -m bench.frames --quick          # the same, small
  /usr/bin/python3 -m bench.frames --timed --session played --pictures own
  /usr/bin/python3 -m bench.frames --callgrind 100  # instructions only
  /usr/bin/python3 -m bench.frames --game build/release/pelinvort_floor  # floor as game
"""


def parse_args(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m bench.frames",
        description=DESCRIPTION,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--rounds", type=int, default=3, help="timed rounds (default 3)")
    parser.add_argument(
        "--seconds", type=float, default=10.0, help="game-stage seconds per run (default 10)"
    )
    parser.add_argument(
        "--warmup", type=float, default=0.5, help="game-stage seconds left out at first (0.5)"
    )
    parser.add_argument("--game", default=str(ROOT / "build/release/pelinvort"))
    parser.add_argument("--floor", default=str(ROOT / "build/release/pelinvort_floor"))
    parser.add_argument("--assets", default=str(ROOT / "assets"), help="pictures to copy")
    parser.add_argument(
        "--env",
        action="append",
        default=[],
        metavar="KEY=VAL",
        help="environment for all programs (repeatable); default SDL_RENDER_DRIVER=software, "
        "an empty value unsets",
    )
    parser.add_argument(
        "--key-interval", type=float, default=0.2, help="seconds between move keys (0.2)"
    )
    parser.add_argument(
        "--moves", type=int, help="at most this many move keys in a played run (default: no end)"
    )
    parser.add_argument(
        "--session", action="append", choices=SESSIONS, help="only this session (repeatable)"
    )
    parser.add_argument(
        "--pictures", action="append", choices=PICTURE_SETS, help="only this set (repeatable)"
    )
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--timed", action="store_true", help="timed runs only")
    what.add_argument(
        "--callgrind",
        type=int,
        metavar="N",
        help="instructions only, from runs of N and 4N game-stage frames",
    )
    parser.add_argument(
        "--callgrind-frames",
        type=int,
        default=100,
        metavar="N",
        help="N for the instructions in a full run (default 100)",
    )
    parser.add_argument(
        "--quick",
        action="store_true",
        help="1 round of 3 s and N = 40, to check the whole matrix in a few minutes",
    )
    parser.add_argument(
        "--markdown", metavar="FILE", help="also write the end tables as Markdown to FILE"
    )
    args = parser.parse_args(argv)
    given = sys.argv[1:] if argv is None else argv
    args.command = shlex.join(["/usr/bin/python3", "-m", "bench.frames", *given])
    if args.quick:
        args.rounds, args.seconds, args.callgrind_frames = 1, 3.0, 40
    args.do_timed = args.callgrind is None
    args.do_callgrind = not args.timed
    args.frames = args.callgrind or args.callgrind_frames
    args.sessions = args.session or SESSIONS
    args.picture_sets = args.pictures or PICTURE_SETS
    # The programs run in a folder of their own: name them from here.
    args.game = os.path.abspath(args.game)
    args.floor = os.path.abspath(args.floor)
    args.assets = os.path.abspath(args.assets)
    for item in args.env:
        if "=" not in item:
            parser.error(f"--env wants KEY=VAL, not {item!r}")
    what = (
        "all"
        if args.do_timed and args.do_callgrind
        else "time"
        if args.do_timed
        else "instructions"
    )
    args.markdown_title = f"The desktop's frames, {what}"
    return args

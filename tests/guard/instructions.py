"""Instructions per game-stage frame under callgrind, idle and played, for the game and for
the programs its targets are relative to (the frame benchmark's floor and limit), checked
against the benchmark's targets (TARGETS in measure/targets.py). Callgrind counts
instructions, so the verdict does not hang on how busy the machine is.

Each program runs twice in each session, for N and 4N game-stage frames with the same keys
at the same frame counts, as `python3 -m bench.frames --callgrind N` does; the difference
over the frames between is one frame's instructions. The floor and the limit do the same
work in every frame: their whole counts are taken. The game's start-up varies with the deal
by more than its frames cost, so its count is what its frames cost, exactly: the calls of
runFrame (a game over's frames among them) and what they and the thread that writes the
lines cost.

usage: python3 -m tests.guard.instructions [--frames N] GAME FLOOR ASSETS
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from types import SimpleNamespace

from measure.runs import callgrind_run
from measure.targets import TARGETS

COLUMN = "Ir/frame"
# Runs of one program and session, when a win ends the game stage early.
ATTEMPTS = 5
# What the benchmark's keys need of its options.
OPTIONS = SimpleNamespace(env=[], key_interval=0.2, moves=None)


def targets():
    return [t for t in TARGETS if t.column == COLUMN]


def runs_needed():
    """(program, session) pairs the targets compare."""
    pairs = set()
    for target in targets():
        for session in target.sessions:
            pairs |= {("game", session), (target.other, session)}
    return sorted(pairs)


FRAME = "pelinvort::runFrame("
WRITER = "pelinvort::MoveTrace::writeOut("


def calls_into(profile, names):
    """{name: (calls, inclusive instructions)} over every call of a function whose name
    starts with one of `names`, from a callgrind output file."""
    ids, found = {}, {name: [0, 0] for name in names}
    target, cost_line = None, False
    with open(profile) as lines:
        for line in lines:
            if cost_line:  # the call's inclusive cost: position, then Ir
                cost_line = False
                fields = line.split()
                if target is not None and len(fields) > 1:
                    found[target][1] += int(fields[1])
                continue
            match = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if match:
                if match.group(2):
                    ids[match.group(1)] = match.group(2)
                if line.startswith("cfn="):
                    name = ids.get(match.group(1), "")
                    target = next((n for n in names if name.startswith(n)), None)
            elif line.startswith("calls="):
                if target is not None:
                    found[target][0] += int(line.split()[0][len("calls=") :])
                cost_line = True
    return {name: tuple(value) for name, value in found.items()}


def counted(binary, program, session, assets, frames, out):
    """(instructions, frames) of one run of about `frames` game-stage frames."""
    for _ in range(ATTEMPTS):
        result = callgrind_run(binary, program, session, assets, OPTIONS, frames, out)
        if result is not None:
            break
    else:
        raise RuntimeError(f"{program} won {ATTEMPTS} times in a row under callgrind")
    instructions, lines, game_over_frames = result
    if program != "game":
        return instructions, lines + game_over_frames
    calls = calls_into(out, (FRAME, WRITER))
    if not calls[FRAME][0]:
        raise RuntimeError(f"{binary}: no call of {FRAME}...) in {out}")
    return calls[FRAME][1] + calls[WRITER][1], calls[FRAME][0]


def per_frame(binary, program, session, assets, frames, folder):
    runs = [
        counted(
            binary, program, session, assets, count, Path(folder) / f"{program}.{session}.{count}"
        )
        for count in (frames, 4 * frames)
    ]
    (i_short, f_short), (i_long, f_long) = runs
    return (i_long - i_short) / (f_long - f_short)


def main():
    parser = argparse.ArgumentParser(prog="python3 -m tests.guard.instructions")
    parser.add_argument("--frames", type=int, default=40, help="N (default 40)")
    parser.add_argument("game")
    parser.add_argument("floor")
    parser.add_argument("assets")
    args = parser.parse_args()
    # The programs run in folders of their own.
    game, floor = os.path.abspath(args.game), os.path.abspath(args.floor)
    binaries = {"game": game, "floor": floor, "limit": floor}
    for name, binary in binaries.items():
        if not os.access(binary, os.X_OK):
            sys.exit(f"guard: {name} binary {binary} is missing")
    if shutil.which("valgrind") is None:
        sys.exit("guard: valgrind is not installed")

    pairs = runs_needed()
    folder = tempfile.mkdtemp(prefix="pelinvort-guard-")
    try:
        # Two at a time: each is a program under callgrind and its X server.
        with ThreadPoolExecutor(max_workers=min(2, len(os.sched_getaffinity(0)))) as pool:
            jobs = {
                pair: pool.submit(
                    per_frame,
                    binaries[pair[0]],
                    pair[0],
                    pair[1],
                    os.path.abspath(args.assets),
                    args.frames,
                    folder,
                )
                for pair in pairs
            }
            figures = {pair: job.result() for pair, job in jobs.items()}
    except RuntimeError as e:
        sys.exit(f"guard: {e}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for (program, session), figure in figures.items():
        print(f"{program:<6} {session:<7} {figure:>12,.0f} {COLUMN}")
    missed = 0
    for target in targets():
        for session in target.sessions:
            value = figures[("game", session)] / figures[(target.other, session)]
            verdict = "PASS" if value <= target.most else "FAIL"
            missed += verdict == "FAIL"
            print(f"{session:<7} {target.text():<40} {value:>8.3f}  {verdict}")
    if missed:
        print(f"guard: {missed} instruction target(s) missed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Instructions per game-stage frame, idle and played, of the real game with a fixed deal and
fixed keys (pelinvort_frame_instructions), counted by callgrind inside runFrame alone and
checked against a baseline measured the same way (frame_instructions.json).

Each session runs twice, for N and 4N frames; the two runs are the same up to frame N, so
what start-up and the first frames cost cancels, and the difference over the 3N frames
between is what a frame costs (the default 3N is a whole number of gravity periods and of
moves). The heap's layout after start-up is not quite the same from run to run, so neither
are the counts: by far less than the bound.

A figure over LIMIT x its baseline fails; one under NOTE_BELOW x its baseline passes with a
note to measure the baseline again (`--write`, on the build the guard runs: a Release build).

usage: python3 -m tests.guard.frame_instructions [--frames N] [--write] PROGRAM ASSETS BASELINE
"""

import argparse
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SESSIONS = ("idle", "played")
# Stones fall every 11 frames and the walk moves every 10: 3N a multiple of 110.
FRAMES = 330
LIMIT = 1.5
NOTE_BELOW = 0.5
# What the played walk must still do for its figure to mean what it says.
PLAYED_DOES = ("dug", "pushed", "fell", "spread", "lost")


class GuardError(Exception):
    pass


def callgrind(program, session, frames, assets, folder):
    """(instructions inside runFrame, what the frames did) of one run."""
    out = Path(folder) / f"{session}.{frames}.out"
    command = [
        "valgrind",
        "--tool=callgrind",
        "--toggle-collect=pelinvort::runFrame*",
        f"--callgrind-out-file={out}",
        program,
        session,
        str(frames),
    ]
    result = subprocess.run(command, cwd=assets, capture_output=True, text=True, timeout=240)
    if result.returncode != 0:
        # The program's own line, not valgrind's summary after it.
        said = [line for line in result.stderr.splitlines() if not line.startswith("==")]
        raise GuardError(
            f"{session} {frames}: exit status {result.returncode}: {(said or ['nothing'])[-1]}"
        )
    with open(out) as profile:
        totals = [line for line in profile if line.startswith("totals:")]
    if not totals:
        raise GuardError(f"{session} {frames}: no totals in {out}")
    # "played 1320 frames: moves 132, dug 69, ...": what the frames did.
    said = result.stdout.partition(":")[2]
    did = {name: int(count) for name, count in re.findall(r"(\w+) (\d+)", said)}
    return int(totals[0].split()[1]), did


def per_frame(program, assets, frames):
    """{session: instructions a frame} and {session: what its long run did}."""
    folder = tempfile.mkdtemp(prefix="pelinvort-frame-instructions-")
    try:
        with ThreadPoolExecutor(max_workers=min(2, len(os.sched_getaffinity(0)))) as pool:
            jobs = {
                (session, count): pool.submit(callgrind, program, session, count, assets, folder)
                for session in SESSIONS
                for count in (frames, 4 * frames)
            }
            runs = {key: job.result() for key, job in jobs.items()}
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    figures = {
        s: (runs[(s, 4 * frames)][0] - runs[(s, frames)][0]) / (3 * frames) for s in SESSIONS
    }
    return figures, {s: runs[(s, 4 * frames)][1] for s in SESSIONS}


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            model = next(
                (line.split(":", 1)[1].strip() for line in info if line.startswith("model name")),
                model,
            )
    except OSError:
        pass
    valgrind = subprocess.run(["valgrind", "--version"], capture_output=True, text=True)
    return f"{model}, {platform.machine()}, {valgrind.stdout.strip()}"


def compiler(program):
    """The compiler named in the program's .comment section."""
    found = re.search(rb"GCC: \([^)]*\) [\w.]+|clang version [\w.]+", Path(program).read_bytes())
    return found.group().decode() if found else "unknown compiler"


def commit(source):
    def git(*args):
        run = subprocess.run(["git", "-C", source, *args], capture_output=True, text=True)
        return run.stdout.strip() if run.returncode == 0 else None

    head = git("rev-parse", "--short", "HEAD")
    if head is None:
        return "unknown"
    return head + (" with changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def check(figures, baseline):
    """Lines to print, and whether every figure is within LIMIT x its baseline."""
    lines, passed = [], True
    for session in SESSIONS:
        measured, base = figures[session], baseline[session]
        ratio = measured / base
        verdict = "PASS" if ratio <= LIMIT else "FAIL"
        lines.append(
            f"{session:<7} {measured:>10,.1f} instructions a frame, baseline {base:>10,.1f}: "
            f"{ratio:.3f} x  {verdict}"
        )
        if ratio > LIMIT:
            passed = False
            lines.append(
                f"guard: {session}: a frame costs {measured:,.1f} instructions, over {LIMIT:g} x "
                f"its baseline of {base:,.1f}"
            )
        elif ratio < NOTE_BELOW:
            lines.append(
                f"note: {session}: a frame costs {measured:,.1f} instructions, under "
                f"{NOTE_BELOW:g} x its baseline of {base:,.1f}: measure the baseline again "
                "(--write)"
            )
    return lines, passed


def main():
    parser = argparse.ArgumentParser(prog="python3 -m tests.guard.frame_instructions")
    parser.add_argument("--frames", type=int, default=FRAMES, help=f"N (default {FRAMES})")
    parser.add_argument("--write", action="store_true", help="measure and write the baseline")
    parser.add_argument("program")
    parser.add_argument("assets")
    parser.add_argument("baseline")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"guard: {program} is missing")
    if shutil.which("valgrind") is None:
        sys.exit("guard: valgrind is not installed")
    baseline = None
    if not args.write:
        try:
            with open(args.baseline) as file:
                baseline = json.load(file)
        except (OSError, ValueError) as e:
            sys.exit(f"guard: cannot read the baseline {args.baseline}: {e}")
        if baseline.get("frames") != args.frames:
            sys.exit(
                f"guard: the baseline is of {baseline.get('frames')} frames, not {args.frames}"
            )

    try:
        figures, did = per_frame(program, os.path.abspath(args.assets), args.frames)
    except (GuardError, subprocess.TimeoutExpired) as e:
        sys.exit(f"guard: {e}")
    for session in SESSIONS:
        done = ", ".join(f"{name} {count}" for name, count in did[session].items())
        print(f"{session} {4 * args.frames} frames: {done}")
    idle_moves = [name for name in ("moves", "pushed", "lost") if did["idle"].get(name)]
    missing = [name for name in PLAYED_DOES if not did["played"].get(name)]
    if idle_moves or missing:
        sys.exit(
            "guard: the sessions no longer do what they stand for (idle "
            f"{', '.join(idle_moves) or 'fine'}; played did not {', '.join(missing) or '-'}): "
            "change the deal or the walk in the program"
        )

    if args.write:
        record = {
            "frames": args.frames,
            **{session: round(figures[session], 1) for session in SESSIONS},
            "commit": commit(Path(__file__).resolve().parent),
            "machine": machine(),
            "compiler": compiler(program),
        }
        Path(args.baseline).write_text(json.dumps(record, indent=2) + "\n")
        print(f"wrote {args.baseline}: " + json.dumps(record))
        return 0
    print(
        f"baseline: commit {baseline.get('commit')}, {baseline.get('machine')}, "
        f"{baseline.get('compiler')}"
    )
    lines, passed = check(figures, baseline)
    print("\n".join(lines))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())

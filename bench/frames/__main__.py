"""The frame benchmark: `/usr/bin/python3 -m bench.frames --help` says what it measures."""

import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

from measure import fragment
from measure.runs import callgrind_run, env_line, make_blended, timed_run
from measure.targets import PROGRAMS

from . import cli, report

# Runs of one program and cell, when a win ends the game stage early.
ATTEMPTS = 5


def binaries(args):
    found = {"game": args.game, "floor": args.floor, "limit": args.floor}
    for name, binary in found.items():
        if not os.access(binary, os.X_OK):
            sys.exit(f"frames: {name} binary {binary} is missing; build it first")
    return found


def cells(args):
    return [(s, p) for s in args.sessions for p in args.picture_sets]


def timed(args, folders):
    """Medians of the timed figures, by (session, pictures) and program."""
    programs = binaries(args)
    print(f"timed: {args.rounds} rounds, {args.seconds:g} s each after {args.warmup:g} s warm-up\n")
    print(report.header())
    results = {cell: {name: [] for name in PROGRAMS} for cell in cells(args)}
    for round_number in range(args.rounds):
        turn = round_number % len(PROGRAMS)
        order = PROGRAMS[turn:] + PROGRAMS[:turn]
        for session, pictures in cells(args):
            for name in order:
                label = f"{name} {session[0]}{pictures[0]} #{round_number + 1}"
                for attempt in range(ATTEMPTS):
                    figures = timed_run(programs[name], name, session, folders[pictures], args)
                    if figures["_stage_ended"] is None or attempt == ATTEMPTS - 1:
                        break
                    print(
                        f"{label}: won {figures['_stage_ended']:.1f} s into the game stage, "
                        "the game stage is over: a new run with a fresh deal",
                        flush=True,
                    )
                results[(session, pictures)][name].append(figures)
                print(report.row(label, figures) + note(figures), flush=True)
                if figures["_stderr"]:
                    print(f"  stderr: {figures['_stderr']}")
    medians = {}
    for cell, by_program in results.items():
        medians[cell] = {}
        for name, runs in by_program.items():
            whole = [r for r in runs if r["_stage_ended"] is None]
            if not whole:
                print(f"every {name} run in {cell} ended its game stage early")
                continue
            medians[cell][name] = {
                c: statistics.median(r[c] for r in whole) for c in report.COLUMNS
            }
            # Each run's own, for why a target was missed (the machine's noise, or not).
            medians[cell][name]["_runs"] = {c: [r[c] for r in whole] for c in report.COLUMNS}
        gl = {name: m["llvmpipe %"] > 5 for name, m in medians[cell].items()}
        if len(set(gl.values())) > 1:
            print(
                f"\nwarning: in {cell} some programs draw with GL on llvmpipe and some do not: "
                "the ratios compare different renderers (try --env SDL_RENDER_DRIVER=software)"
            )
    return medians


def note(figures):
    text = f"  {figures['_frames']} frames, {figures['_moves']} moves"
    if figures["_game_overs"]:
        text += (
            f", {figures['_game_overs']} game overs "
            f"(+{figures['_game_over_frames']} frames for the CPU)"
        )
    if figures["_stage_ended"] is not None:
        text += f", won after {figures['_stage_ended']:.1f} s (left out)"
    if figures["_status"] != 0:
        text += f", exit status {figures['_status']}!"
    return text


def callgrind(args, folders):
    """Instructions per game-stage frame, by (session, pictures) and program."""
    if shutil.which("valgrind") is None:
        sys.exit("frames: valgrind is not installed")
    programs = binaries(args)
    short, long = args.frames, 4 * args.frames
    print(f"callgrind: {short} and {long} game-stage frames, FrameCap::wait left out\n")
    workdir = Path(tempfile.mkdtemp(prefix="pelinvort-callgrind-"))
    per_frame = {}
    try:
        for session, pictures in cells(args):
            per_frame[(session, pictures)] = {}
            for name in PROGRAMS:
                counted = []
                for frames in (short, long):
                    out = workdir / f"callgrind.{name}.{session}.{frames}.out"
                    for _ in range(ATTEMPTS):
                        result = callgrind_run(
                            programs[name], name, session, folders[pictures], args, frames, out
                        )
                        if result is not None:
                            break
                        print(f"{name} {session} {pictures}: won under callgrind; a new run")
                    if result is None:
                        sys.exit(f"frames: {name} won {ATTEMPTS} times in a row")
                    counted.append(result)
                (i_short, f_short, o_short), (i_long, f_long, o_long) = counted
                figure = (i_long - i_short) / (f_long + o_long - f_short - o_short)
                per_frame[(session, pictures)][name] = figure
                overs = f"  (+{o_short}, +{o_long} game-over frames)" if o_short or o_long else ""
                print(
                    f"{name:<6}{session:<7}{pictures:<8}"
                    f"{f_short:>5} lines {i_short:>14,} Ir "
                    f"{f_long:>5} lines {i_long:>14,} Ir "
                    f"-> {figure:>11,.0f} Ir/frame{overs}",
                    flush=True,
                )
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return per_frame


def main():
    args = cli.parse_args()
    # The line reader must get the interpreter as soon as a line is there:
    # the default switch interval (5 ms) would show up in the gaps.
    sys.setswitchinterval(0.0002)
    print(f"game:  {args.game}\nfloor: {args.floor} (limit: PELINVORT_FLOOR_TILES=none)")
    print(f"env:   {env_line(args)}")
    print(f"sessions: {' '.join(args.sessions)}; pictures: {' '.join(args.picture_sets)}\n")
    folders = {"own": args.assets}
    if "blended" in args.picture_sets:
        folders["blended"] = make_blended(args.assets)
    try:
        timed_medians = timed(args, folders) if args.do_timed else {}
        instructions = callgrind(args, folders) if args.do_callgrind else {}
    finally:
        if "blended" in folders:
            shutil.rmtree(folders["blended"], ignore_errors=True)
    markdown, failed = report.summary(cells(args), timed_medians, instructions)
    if args.markdown:
        fragment.write(args.markdown, args.markdown_title, args.command, markdown)
    if failed:
        sys.exit("frames: FAIL: a target was missed")


main()

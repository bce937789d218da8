#!/usr/bin/env python3
"""Frame rate, frame gaps, CPU and memory of the game, measured against the floor.

The floor (pelinvort_floor) does the game's per-frame platform work and
nothing else: same window, pictures, text, frame cap and one stdout line per
frame. Both print one flushed line per game-stage frame, so the time at which
each line is read stands for the time its frame ran. The gaps between lines
also carry the jitter of the work done before the line in each frame and of
this reader, so a gap can be under 10 ms although frames never start closer.

Each round runs the game and the floor one after the other (alternating which
goes first), each under its own fresh Xvfb display (Xvfb -displayfd picks a
free number), in a temporary folder
holding copies of assets/*. For each run it:
  - times start-up: from starting the process to its window being mapped
    (polled every few ms with `xdotool search --onlyvisible --pid`);
  - presses Space, then --moves move keys (D, A, D, A), --key-interval
    seconds apart; the rest of the game stage runs without keys;
  - reads stdout for --seconds, stamping each line with time.monotonic();
  - skips the first --warmup seconds of the game stage, then reports
    frames per second (lines / time), the p50, p99, max and min gap between
    consecutive lines, CPU seconds per 1000 frames (utime+stime of all the
    process's threads from /proc/PID/stat, over the measured stretch), and
    the share of that CPU spent in Mesa's llvmpipe threads (GL drawn on the
    CPU: tells which renderer really draws), peak resident memory (VmHWM
    from /proc/PID/status just before the end);
  - stops early when the lines stop for 0.5 s: a move can still end the
    game stage (a game over); such a run is made again, up to 5 times, and
    a run that still ends early is shown but left out of the medians;
  - sends SIGTERM (SDL turns it into a quit request) and checks exit status 0.
It prints every run, the medians over the rounds, and the game's medians as
ratios to the floor's.

--callgrind N counts instructions per game-stage frame instead. Each program
runs twice under `valgrind --tool=callgrind`, once for N and once for 4*N
game-stage frames (Space is pressed as soon as the window is mapped, no move
keys, SIGTERM once enough lines have been read; the lines actually printed are
counted to the end). Start-up, the few menu frames before Space and shutdown
cost about the same in both runs and cancel out, so
(I_long - I_short) / (frames_long - frames_short) is the cost of one
game-stage frame; a second call shows how well they cancel (the floor's
figure repeated to within 0.3 % here; the game's moves by about 2 % with
its random board). The frame cap's wait() is left out of the counts
(--toggle-collect), since how long it spins depends on wall-clock time, not
on the work done. Threads are summed: under a GL renderer drawn by llvmpipe
that includes its JIT-compiled drawing, slow under valgrind; use
--env SDL_RENDER_DRIVER=software for the CPU-side drawing alone.

Examples:
  python3 bench/frames.py
  python3 bench/frames.py --rounds 5 --seconds 20 --env SDL_RENDER_DRIVER=software
  python3 bench/frames.py --game build/release/pelinvort_floor   # floor in both roles
  python3 bench/frames.py --callgrind 100
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Right and back: two cells only, and no more than four moves, after which
# the viruses would start to spread; so a run seldom ends in a game over.
MOVE_KEYS = ["d", "a"]
# Runs of one round and program, when the moves end the game stage early.
ATTEMPTS = 5


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--rounds", type=int, default=3, help="rounds (default 3)")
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
        help="environment for both programs, e.g. SDL_RENDER_DRIVER=software (repeatable)",
    )
    parser.add_argument(
        "--key-interval",
        type=float,
        default=0.25,
        help="seconds between move keys (0.25)",
    )
    parser.add_argument(
        "--moves", type=int, default=4, help="move keys sent in the game stage (default 4)"
    )
    parser.add_argument(
        "--callgrind",
        type=int,
        metavar="N",
        help="count instructions per game-stage frame from runs of N and 4N frames",
    )
    args = parser.parse_args()
    # The programs run in a folder of their own: name them from here.
    args.game = os.path.abspath(args.game)
    args.floor = os.path.abspath(args.floor)
    args.assets = os.path.abspath(args.assets)
    for item in args.env:
        if "=" not in item:
            parser.error(f"--env wants KEY=VAL, not {item!r}")
    return args


class Display:
    """A fresh Xvfb server. It picks a free display number itself (-displayfd)
    and takes its lock, so other servers started meanwhile cannot take the
    same number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: else the server resets whenever its last client leaves,
            # and SDL, which opens the display once to probe it and again to
            # use it, can find it gone in between (and quietly run headless).
            [
                "Xvfb",
                "-displayfd",
                str(write_end),
                "-screen",
                "0",
                "640x480x24",
                "-nolisten",
                "tcp",
                "-noreset",
            ],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=[write_end],
        )
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            # Written once the server is ready.
            ready, _, _ = select.select([numbers], [], [], 30)
            number = numbers.readline().strip() if ready else ""
        if not number:
            self.process.kill()
            self.process.wait()
            raise RuntimeError(f"Xvfb did not start (status {self.process.returncode})")
        self.name = f":{number}"

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def press(display, window, key):
    """Sends a key without waiting for xdotool, so the line reader is not held up."""
    return subprocess.Popen(
        ["xdotool", "key", "--window", window, key],
        env={**os.environ, "DISPLAY": display},
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )


def xdotool(display, *words):
    return subprocess.run(
        ["xdotool", *words],
        env={**os.environ, "DISPLAY": display},
        stdin=subprocess.DEVNULL,
        capture_output=True,
        text=True,
    )


def wait_for_window(display, pid, process, timeout):
    """The id of the process's mapped window, polled; None if it never shows."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        found = xdotool(display, "search", "--onlyvisible", "--pid", str(pid))
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.005)
    return None


def cpu_seconds(pid):
    # Fields after the parenthesised name: utime and stime are the 12th and
    # 13th, summed over all threads.
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def llvmpipe_seconds(pid):
    """CPU time of Mesa's llvmpipe threads: GL drawn on the CPU."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            with open(task / "stat") as stat:
                text = stat.read()
        except OSError:
            continue  # the thread ended
        name = text[text.index("(") + 1 : text.rindex(")")]
        if name.startswith("llvmpipe"):
            fields = text.rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class LineReader(threading.Thread):
    """Reads stdout lines and stamps each with the time it was read."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.stamps = []

    def run(self):
        for _ in self.stream:
            self.stamps.append(time.monotonic())


def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def read_all(stream):
    stream.seek(0)
    return stream.read().strip()


def prepare_folder(assets):
    folder = Path(tempfile.mkdtemp(prefix="pelinvort-frames-"))
    for picture in Path(assets).iterdir():
        if picture.is_file():
            shutil.copy(picture, folder)
    return folder


def program_env(display, extra):
    env = {**os.environ, "DISPLAY": display}
    for item in extra:
        key, value = item.split("=", 1)
        env[key] = value
    return env


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "killed"


def launch(command, folder, display, args, errors):
    """Starts `command` in `folder` on `display`; its stdout lines are stamped as they come."""
    process = subprocess.Popen(
        command,
        cwd=folder,
        env=program_env(display.name, args.env),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=errors,
        text=True,
    )
    reader = LineReader(process.stdout)
    reader.start()
    return process, reader


def measure(binary, args):
    """One timed run of `binary`; returns a dict of figures."""
    folder = prepare_folder(args.assets)
    errors = tempfile.TemporaryFile(mode="w+")
    process = None
    try:
        with Display() as display:
            started = time.monotonic()
            process, reader = launch([binary], folder, display, args, errors)
            window = wait_for_window(display.name, process.pid, process, timeout=30)
            if window is None:
                stop(process)
                raise RuntimeError(f"{binary}: no window; stderr: {read_all(errors)}")
            start_to_window = time.monotonic() - started
            time.sleep(0.3)  # a few menu frames, as a player would see
            xdotool(display.name, "key", "--window", window, "space")
            wait_until = time.monotonic() + 10
            while not reader.stamps and process.poll() is None:
                if time.monotonic() > wait_until:
                    stop(process)
                    raise RuntimeError(f"{binary}: no game-stage line 10 s after Space")
                time.sleep(0.001)
            game_start = time.monotonic()
            measure_from = game_start + args.warmup
            end = measure_from + args.seconds
            cpu_from = gl_from = None
            lines_from = 0
            next_key = game_start + args.key_interval
            key = 0
            presses = []
            stage_ended = None
            while time.monotonic() < end and process.poll() is None:
                now = time.monotonic()
                if reader.stamps and now - reader.stamps[-1] > 0.5:
                    # No lines: the game stage is over (a win or a game over).
                    stage_ended = now - game_start
                    break
                if cpu_from is None and now >= measure_from:
                    lines_from = len(reader.stamps)
                    cpu_from = cpu_seconds(process.pid)
                    gl_from = llvmpipe_seconds(process.pid)
                if key < args.moves and now >= next_key:
                    presses.append(press(display.name, window, MOVE_KEYS[key % len(MOVE_KEYS)]))
                    presses = [p for p in presses if p.poll() is None]
                    key += 1
                    next_key += args.key_interval
                time.sleep(0.005)
            if process.poll() is not None:
                raise RuntimeError(
                    f"{binary} ended early ({process.returncode}): {read_all(errors)}"
                )
            if cpu_from is None:
                stop(process)
                raise RuntimeError(f"{binary}: the game stage ended within the warm-up")
            lines_to = len(reader.stamps)
            cpu_to = cpu_seconds(process.pid)
            gl_to = llvmpipe_seconds(process.pid)
            peak = peak_rss_kib(process.pid)
            status = stop(process)
            reader.join(timeout=5)
            for p in presses:
                p.wait()
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    stderr = read_all(errors)
    errors.close()
    stamps = reader.stamps[lines_from:lines_to]
    gaps = sorted(b - a for a, b in zip(stamps, stamps[1:]))
    frames = len(stamps)
    span = stamps[-1] - stamps[0] if frames > 1 else float("nan")
    return {
        "fps": (frames - 1) / span if frames > 1 else 0.0,
        "p50 ms": percentile(gaps, 0.50) * 1e3,
        "p99 ms": percentile(gaps, 0.99) * 1e3,
        "max ms": (gaps[-1] if gaps else float("nan")) * 1e3,
        "min ms": (gaps[0] if gaps else float("nan")) * 1e3,
        "cpu s/1000f": (cpu_to - cpu_from) / frames * 1000 if frames else float("nan"),
        "llvmpipe %": 100 * (gl_to - gl_from) / (cpu_to - cpu_from) if cpu_to > cpu_from else 0.0,
        "peak MiB": peak / 1024,
        "start s": start_to_window,
        "_frames": frames,
        "_stage_ended": stage_ended,
        "_stamps": stamps,
        "_status": status,
        "_stderr": stderr,
    }


COLUMNS = [
    "fps",
    "p50 ms",
    "p99 ms",
    "max ms",
    "min ms",
    "cpu s/1000f",
    "llvmpipe %",
    "peak MiB",
    "start s",
]


def row(label, figures):
    cells = "".join(f"{figures[c]:>12.3f}" for c in COLUMNS)
    return f"{label:<16}{cells}"


def header():
    return f"{'':<16}" + "".join(f"{c:>12}" for c in COLUMNS)


def timed(args):
    programs = {"game": args.game, "floor": args.floor}
    for name, binary in programs.items():
        if not os.access(binary, os.X_OK):
            sys.exit(f"frames.py: {name} binary {binary} is missing; build it first")
    print(f"game:  {args.game}\nfloor: {args.floor}")
    print(f"env:   {' '.join(args.env) or '(inherited)'}")
    print(f"{args.rounds} rounds, {args.seconds:g} s each after {args.warmup:g} s warm-up\n")
    print(header())
    results = {name: [] for name in programs}
    for round_number in range(args.rounds):
        order = list(programs) if round_number % 2 == 0 else list(reversed(programs))
        for name in order:
            for attempt in range(ATTEMPTS):
                figures = measure(programs[name], args)
                if figures["_stage_ended"] is None or attempt == ATTEMPTS - 1:
                    break
                print(
                    f"{name} #{round_number + 1}: the game stage ended after "
                    f"{figures['_stage_ended']:.1f} s (a game over?); running it again",
                    flush=True,
                )
            results[name].append(figures)
            note = f"  {figures['_frames']} frames"
            if figures["_stage_ended"] is not None:
                note += f", lines stopped {figures['_stage_ended']:.1f} s into the game stage"
            if figures["_status"] != 0:
                note += f", exit status {figures['_status']}!"
            print(row(f"{name} #{round_number + 1}", figures) + note, flush=True)
            if figures["_stderr"]:
                print(f"  stderr: {figures['_stderr']}")
    print("\nmedians")
    print(header())
    medians = {}
    for name, runs in results.items():
        whole = [r for r in runs if r["_stage_ended"] is None]
        if not whole:
            sys.exit(f"frames.py: every {name} run ended its game stage early")
        medians[name] = {c: statistics.median(r[c] for r in whole) for c in COLUMNS}
        print(row(name, medians[name]))
    ratio = {
        c: medians["game"][c] / medians["floor"][c] if medians["floor"][c] else float("nan")
        for c in COLUMNS
    }
    print(row("game / floor", ratio))
    gl = {name: medians[name]["llvmpipe %"] > 5 for name in medians}
    if gl["game"] != gl["floor"]:
        drawer = {True: "GL on llvmpipe", False: "no llvmpipe"}
        print(
            f"\nwarning: the game draws with {drawer[gl['game']]}, the floor with "
            f"{drawer[gl['floor']]}: the ratios compare different renderers "
            "(try --env SDL_RENDER_DRIVER=software)"
        )


def callgrind_run(binary, args, frames, workdir):
    """Instructions of one callgrind run that prints about `frames` lines."""
    folder = prepare_folder(args.assets)
    out = workdir / f"callgrind.{Path(binary).name}.{frames}.out"
    errors = tempfile.TemporaryFile(mode="w+")
    process = None
    try:
        with Display() as display:
            process, reader = launch(
                [
                    "valgrind",
                    "--tool=callgrind",
                    f"--callgrind-out-file={out}",
                    "--toggle-collect=*FrameCap::wait*",
                    # After the toggle, which would otherwise start with collection off.
                    "--collect-atstart=yes",
                    binary,
                ],
                folder,
                display,
                args,
                errors,
            )
            window = wait_for_window(display.name, process.pid, process, timeout=300)
            if window is None:
                stop(process)
                raise RuntimeError(
                    f"{binary}: no window under valgrind (status {process.returncode}):\n"
                    + read_all(errors)[-2000:]
                )
            xdotool(display.name, "key", "--window", window, "space")
            deadline = time.monotonic() + 600
            while len(reader.stamps) < frames and process.poll() is None:
                if time.monotonic() > deadline:
                    break
                time.sleep(0.01)
            status = stop(process)
            reader.join(timeout=30)
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    log = read_all(errors)
    errors.close()
    if status != 0:
        raise RuntimeError(f"{binary} under callgrind ended with {status}:\n{log[-2000:]}")
    instructions = None
    with open(out) as profile:
        for line in profile:
            if line.startswith("totals:") or line.startswith("summary:"):
                instructions = int(line.split()[1])
    return instructions, len(reader.stamps)


def callgrind(args):
    if shutil.which("valgrind") is None:
        sys.exit("frames.py: valgrind is not installed")
    short, long = args.callgrind, 4 * args.callgrind
    print(f"env: {' '.join(args.env) or '(inherited)'}")
    print(f"callgrind, {short} and {long} game-stage frames, FrameCap::wait left out\n")
    workdir = Path(tempfile.mkdtemp(prefix="pelinvort-callgrind-"))
    per_frame = {}
    try:
        for name, binary in (("game", args.game), ("floor", args.floor)):
            if not os.access(binary, os.X_OK):
                sys.exit(f"frames.py: {name} binary {binary} is missing; build it first")
            i_short, f_short = callgrind_run(binary, args, short, workdir)
            i_long, f_long = callgrind_run(binary, args, long, workdir)
            per_frame[name] = (i_long - i_short) / (f_long - f_short)
            print(
                f"{name:<6} {f_short:>5} frames {i_short:>15,} Ir   "
                f"{f_long:>5} frames {i_long:>15,} Ir   "
                f"-> {per_frame[name]:>13,.0f} Ir per game-stage frame",
                flush=True,
            )
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"game / floor: {per_frame['game'] / per_frame['floor']:.3f}")


def main():
    args = parse_args()
    # The line reader must get the interpreter as soon as a line is there:
    # the default switch interval (5 ms) would show up in the gaps.
    sys.setswitchinterval(0.0002)
    if args.callgrind:
        callgrind(args)
    else:
        timed(args)


if __name__ == "__main__":
    main()

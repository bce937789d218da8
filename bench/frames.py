#!/usr/bin/env python3
"""Frame rate, frame gaps, CPU, memory and instructions of the game, side by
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
           was (ImageMagick, in a temporary folder), so that every tile is
           blended, the costly case. The two .jpg names then hold PNG data:
           JPEG has no alpha, and SDL_image's IMG_Load, which the game and the
           floor use, tells the format by the file's content, not its name.
           The bench checks that all five come out with transparent pixels.

Every program runs in a temporary folder holding a copy of the set, under a
fresh Xvfb display of its own (Xvfb -displayfd picks a free number), with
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
    share of it in Mesa's llvmpipe threads (tells which renderer really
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
or FAIL: played, instructions per game-stage frame <= 0.2 x floor and <= 2 x
limit; idle, <= 1.3 x limit; both, CPU per 1000 frames <= 0.4 x floor,
>= 99.5 frames per second, peak memory <= 1.1 x floor.

The default run (3 rounds of 10 s, callgrind N = 100) took 12 minutes on a
busy 16-core machine; --quick (1 round of 3 s, N = 40) 5 minutes.

Examples:
  python3 bench/frames.py                      # the whole matrix
  python3 bench/frames.py --quick              # the same, small
  python3 bench/frames.py --timed --session played --pictures own
  python3 bench/frames.py --callgrind 100      # instructions only
  python3 bench/frames.py --game build/release/pelinvort_floor   # floor in the game's role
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
PICTURES = ["player.jpg", "Alien2_0.png", "texturakamnya.jpg", "Alien3_0.png", "8.png"]
PROGRAMS = ["game", "floor", "limit"]
SESSIONS = ["idle", "played"]
PICTURE_SETS = ["own", "blended"]
# The limit is the floor without its tiles.
PROGRAM_ENV = {"limit": {"PELINVORT_FLOOR_TILES": "none"}}
DEFAULT_ENV = {"SDL_RENDER_DRIVER": "software"}
# Runs of one program and cell, when a win ends the game stage early.
ATTEMPTS = 5
# Frames a second the programs are capped at: turns the key interval into frames.
FPS = 100
# Spaces in a row that give no more than this many lines each: a won game.
WIN_LINES = 2
WIN_SPACES = 2


def parse_args():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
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
    args = parser.parse_args()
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
    # 13th, summed over all threads, ended ones included.
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_sample(pid):
    """CPU time so far: in clock ticks for the whole process, and in
    nanoseconds per live thread (schedstat), so that a few seconds' worth
    is not only a few dozen ticks."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            threads[task.name] = int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            threads = None
            break
    return cpu_seconds(pid), threads


def cpu_between(first, second):
    """Seconds of CPU between two samples: the fine count when the same
    threads lived at both (an ended thread's time would be lost), else ticks."""
    (ticks_a, threads_a), (ticks_b, threads_b) = first, second
    if threads_a is not None and threads_b is not None and threads_a.keys() == threads_b.keys():
        return sum(threads_b[t] - threads_a[t] for t in threads_a) / 1e9
    return ticks_b - ticks_a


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
    """Reads stdout lines, the move count, and stamps each with the time it was read."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.stamps = []
        self.counts = []

    def run(self):
        for line in self.stream:
            now = time.monotonic()
            try:
                count = int(line)
            except ValueError:
                count = -1
            # Count first: a reader of len(stamps) then finds its count there.
            self.counts.append(count)
            self.stamps.append(now)


def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def read_all(stream):
    stream.seek(0)
    return stream.read().strip()


def make_blended(assets):
    """A folder of the five pictures with every pixel's alpha at 85 %."""
    # /usr/bin/convert is ImageMagick's own; a wrapper earlier on PATH may stand in for it.
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    if convert is None:
        sys.exit("frames.py: ImageMagick's convert is not installed (needed for --pictures blended)")
    folder = Path(tempfile.mkdtemp(prefix="pelinvort-blended-"))
    for name in PICTURES:
        # PNG32: PNG data with alpha, also under the .jpg names.
        made = subprocess.run(
            [convert, str(Path(assets) / name), "-alpha", "set", "-channel", "A",
             "-fx", "u*0.85", "+channel", f"PNG32:{folder / name}"],
            capture_output=True, text=True,
        )
        opaque = subprocess.run(
            ["identify", "-format", "%[opaque]", str(folder / name)],
            capture_output=True, text=True,
        )
        if made.returncode != 0 or opaque.stdout.strip().lower() != "false":
            shutil.rmtree(folder, ignore_errors=True)
            sys.exit(f"frames.py: cannot make a transparent {name}: {made.stderr.strip()}")
    return folder


def prepare_folder(pictures):
    folder = Path(tempfile.mkdtemp(prefix="pelinvort-frames-"))
    for picture in Path(pictures).iterdir():
        if picture.is_file():
            shutil.copy(picture, folder)
    return folder


def program_env(display, extra, program):
    env = {**os.environ, "DISPLAY": display, **DEFAULT_ENV, **PROGRAM_ENV.get(program, {})}
    for item in extra:
        key, value = item.split("=", 1)
        env[key] = value
    return {key: value for key, value in env.items() if value != ""}


def env_line(args):
    env = dict(DEFAULT_ENV)
    for item in args.env:
        key, value = item.split("=", 1)
        env[key] = value
    return " ".join(f"{k}={v}" for k, v in env.items() if v != "") or "(inherited)"


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "killed"


def launch(command, folder, display, args, program, errors):
    """Starts `command` in `folder` on `display`; its stdout lines are stamped as they come."""
    process = subprocess.Popen(
        command,
        cwd=folder,
        env=program_env(display.name, args.env, program),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=errors,
        text=True,
    )
    reader = LineReader(process.stdout)
    reader.start()
    return process, reader


def game_over_frames(stamps, firsts):
    """Frames run in the game-over stage, which print no line: told from the
    length of each gap across a game over (`firsts`: the line after each),
    in the usual gap of the run."""
    left_out = set(firsts)
    usual = statistics.median(
        [stamps[i] - stamps[i - 1] for i in range(1, len(stamps)) if i not in left_out] or [0.01]
    )
    return sum(
        max(0, round((stamps[i] - stamps[i - 1]) / usual) - 1)
        for i in left_out
        if 0 < i < len(stamps)
    )


def played_key(index):
    """The index-th move key (from 0) of the played session: rows walked to
    and fro, one row down after each, back up after the last row."""
    run = 14  # from column 1 to 15 and back
    row, step = divmod(index, run + 1)
    if step < run:
        return "d" if row % 2 == 0 else "a"
    return "s" if (row // 10) % 2 == 0 else "w"  # rows 1 to 11 and back


def shows_win(display, window):
    """Whether the window shows the win screen: white text on black, no red
    (the game over's text) and no board."""
    shot = subprocess.run(
        ["import", "-window", window, "-depth", "8", "ppm:-"],
        env={**os.environ, "DISPLAY": display},
        stdin=subprocess.DEVNULL,
        capture_output=True,
    )
    data = shot.stdout
    # Binary PPM: P6, width, height, 255, one whitespace, the pixels.
    fields = data.split(maxsplit=4)
    if shot.returncode != 0 or len(fields) < 5 or fields[0] != b"P6":
        return False
    width, height = int(fields[1]), int(fields[2])
    pixels = data[len(data) - width * height * 3 :]
    white = red = other = 0
    for i in range(0, len(pixels), 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if r >= 200 and g >= 200 and b >= 200:
            white += 1
        elif r >= 200 and g <= 60 and b <= 60:
            red += 1
        elif max(r, g, b) > 24:
            other += 1  # anti-aliased edges, or the board
    return white > 100 and red == 0 and other < white


class Driver:
    """Presses the session's keys into one program and watches its lines for
    the end of a game stage (see the module's notes)."""

    def __init__(self, display, window, session, args, keys_by_frame):
        self.display = display
        self.window = window
        self.played = session == "played"
        self.args = args
        self.keys_by_frame = keys_by_frame
        self.frames_per_key = max(1, round(args.key_interval * FPS))
        self.sent = 0
        self.presses = []
        self.seen = 0  # lines looked at for a move
        self.spaces = 0  # Spaces after pauses, since the lines last came back
        self.space_at = None  # (time, lines) of the last Space after a pause
        self.won = False

    def key(self, name):
        self.presses.append(press(self.display, self.window, name))
        self.presses = [p for p in self.presses if p.poll() is None]

    def moves(self, now, since, stamps):
        """Sends the move keys that are due: by time from `since`, or by frames."""
        if not self.played:
            return
        while self.args.moves is None or self.sent < self.args.moves:
            if self.keys_by_frame:
                due = len(stamps) >= (self.sent + 1) * self.frames_per_key
            else:
                due = now >= since + (self.sent + 1) * self.args.key_interval
            if not due:
                return
            self.key(played_key(self.sent))
            self.sent += 1

    def watch(self, now, reader):
        """Space after each move and after a pause; True once the game is won."""
        # Only a move can end a game stage.
        if not self.sent or self.won:
            return self.won
        stamps, counts = reader.stamps, reader.counts
        lines = len(stamps)
        moved = any(counts[i] > counts[i - 1] for i in range(max(1, self.seen), lines))
        self.seen = lines
        if moved:
            # Resumes at once a game the move has lost; harmless otherwise.
            self.key("space")
        if self.space_at is not None and lines - self.space_at[1] > WIN_LINES:
            self.space_at = None  # the lines came back
            self.spaces = 0
        recent = sorted(b - a for a, b in zip(stamps[-21:-1], stamps[-20:]))
        pause = max(0.05, 4 * (percentile(recent, 0.5) if recent else 0.01))
        last = max(stamps[-1], self.space_at[0] if self.space_at else 0)
        if now - last > pause:
            if self.space_at is not None and lines - self.space_at[1] <= WIN_LINES:
                # Spaces that give a line each: a win, or a slow machine.
                if self.spaces >= WIN_SPACES and shows_win(self.display, self.window):
                    self.won = True
                    return True
            self.key("space")
            self.spaces += 1
            self.space_at = (now, lines)
        return False

    def finish(self):
        for p in self.presses:
            p.wait()


def game_overs(stamps, counts):
    """Lines that come after a game over: after a line that shows a move (only
    a move loses a game), a gap half as long again as the usual, since the
    game-over stage printed nothing until the next Space."""
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    usual = statistics.median(gaps) if gaps else 0.01
    return [
        i
        for i in range(2, len(stamps))
        if counts[i - 1] > counts[i - 2] and stamps[i] - stamps[i - 1] > 1.5 * usual
    ]


def measure(binary, program, session, pictures, args):
    """One timed run; returns a dict of figures."""
    folder = prepare_folder(pictures)
    errors = tempfile.TemporaryFile(mode="w+")
    process = None
    driver = None
    try:
        with Display() as display:
            started = time.monotonic()
            process, reader = launch([binary], folder, display, args, program, errors)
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
            driver = Driver(display.name, window, session, args, keys_by_frame=False)
            game_start = time.monotonic()
            measure_from = game_start + args.warmup
            end = measure_from + args.seconds
            cpu_from = gl_from = None
            lines_from = 0
            stage_ended = None
            while time.monotonic() < end and process.poll() is None:
                now = time.monotonic()
                if driver.watch(now, reader):
                    stage_ended = now - game_start
                    break
                if cpu_from is None and now >= measure_from:
                    lines_from = len(reader.stamps)
                    cpu_from = cpu_sample(process.pid)
                    gl_from = llvmpipe_seconds(process.pid)
                driver.moves(now, game_start, reader.stamps)
                time.sleep(0.002)
            if process.poll() is not None:
                raise RuntimeError(
                    f"{binary} ended early ({process.returncode}): {read_all(errors)}"
                )
            if cpu_from is None:  # won within the warm-up: nothing measured
                lines_from = len(reader.stamps)
                cpu_from = cpu_sample(process.pid)
                gl_from = llvmpipe_seconds(process.pid)
            lines_to = len(reader.stamps)
            cpu_to = cpu_sample(process.pid)
            gl_to = llvmpipe_seconds(process.pid)
            peak = peak_rss_kib(process.pid)
            status = stop(process)
            reader.join(timeout=5)
            driver.finish()
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    stderr = read_all(errors)
    errors.close()
    stamps = reader.stamps[lines_from:lines_to]
    # Gaps across a game over are the game-over stage, not a frame's gap.
    lost = game_overs(stamps, reader.counts[lines_from:lines_to]) if program == "game" else []
    left_out = set(lost)
    gaps = sorted(
        stamps[i] - stamps[i - 1] for i in range(1, len(stamps)) if i not in left_out
    )
    frames = len(stamps)
    # The CPU also ran the game-over stage's frames: count them too.
    cpu_frames = frames + game_over_frames(stamps, left_out)
    cpu = cpu_between(cpu_from, cpu_to)
    return {
        "fps": len(gaps) / sum(gaps) if gaps else 0.0,
        "p50 ms": percentile(gaps, 0.50) * 1e3,
        "p99 ms": percentile(gaps, 0.99) * 1e3,
        "max ms": (gaps[-1] if gaps else float("nan")) * 1e3,
        "min ms": (gaps[0] if gaps else float("nan")) * 1e3,
        "cpu s/1000f": cpu / cpu_frames * 1000 if frames else float("nan"),
        "llvmpipe %": 100 * (gl_to - gl_from) / cpu if cpu > 0 else 0.0,
        "peak MiB": peak / 1024,
        "start s": start_to_window,
        "_frames": frames,
        "_moves": reader.counts[lines_to - 1] if lines_to else 0,
        "_game_overs": len(left_out),
        "_game_over_frames": cpu_frames - frames,
        "_stage_ended": stage_ended,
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


def row(label, figures, columns=COLUMNS, width=12, whole=()):
    """One line of figures; columns in `whole` as whole numbers."""
    cells = "".join(
        f"{'-':>{width}}"
        if c not in figures
        else f"{figures[c]:>{width},.0f}"
        if c in whole
        else f"{figures[c]:>{width}.3f}"
        for c in columns
    )
    return f"{label:<16}{cells}"


def header(columns=COLUMNS, width=12):
    return f"{'':<16}" + "".join(f"{c:>{width}}" for c in columns)


def binaries(args):
    found = {"game": args.game, "floor": args.floor, "limit": args.floor}
    for name, binary in found.items():
        if not os.access(binary, os.X_OK):
            sys.exit(f"frames.py: {name} binary {binary} is missing; build it first")
    return found


def cells(args):
    return [(s, p) for s in args.sessions for p in args.picture_sets]


def timed(args, folders):
    """Medians of the timed figures, by (session, pictures) and program."""
    programs = binaries(args)
    print(f"timed: {args.rounds} rounds, {args.seconds:g} s each after {args.warmup:g} s warm-up\n")
    print(header())
    results = {cell: {name: [] for name in PROGRAMS} for cell in cells(args)}
    for round_number in range(args.rounds):
        turn = round_number % len(PROGRAMS)
        order = PROGRAMS[turn:] + PROGRAMS[:turn]
        for session, pictures in cells(args):
            for name in order:
                label = f"{name} {session[0]}{pictures[0]} #{round_number + 1}"
                for attempt in range(ATTEMPTS):
                    figures = measure(programs[name], name, session, folders[pictures], args)
                    if figures["_stage_ended"] is None or attempt == ATTEMPTS - 1:
                        break
                    print(
                        f"{label}: won {figures['_stage_ended']:.1f} s into the game stage, "
                        "the game stage is over: a new run with a fresh deal",
                        flush=True,
                    )
                results[(session, pictures)][name].append(figures)
                note = f"  {figures['_frames']} frames, {figures['_moves']} moves"
                if figures["_game_overs"]:
                    note += (
                        f", {figures['_game_overs']} game overs "
                        f"(+{figures['_game_over_frames']} frames for the CPU)"
                    )
                if figures["_stage_ended"] is not None:
                    note += f", won after {figures['_stage_ended']:.1f} s (left out)"
                if figures["_status"] != 0:
                    note += f", exit status {figures['_status']}!"
                print(row(label, figures) + note, flush=True)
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
            medians[cell][name] = {c: statistics.median(r[c] for r in whole) for c in COLUMNS}
        gl = {name: m["llvmpipe %"] > 5 for name, m in medians[cell].items()}
        if len(set(gl.values())) > 1:
            print(
                f"\nwarning: in {cell} some programs draw with GL on llvmpipe and some do not: "
                "the ratios compare different renderers (try --env SDL_RENDER_DRIVER=software)"
            )
    return medians


def callgrind_run(binary, program, session, pictures, args, frames, workdir):
    """Instructions and lines of one callgrind run that prints about `frames`
    lines; None when the game was won before that."""
    folder = prepare_folder(pictures)
    out = workdir / f"callgrind.{program}.{session}.{frames}.out"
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
                program,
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
            driver = Driver(display.name, window, session, args, keys_by_frame=True)
            deadline = time.monotonic() + 600
            won = False
            while len(reader.stamps) < frames and process.poll() is None:
                now = time.monotonic()
                if now > deadline:
                    break
                if driver.watch(now, reader):
                    won = True
                    break
                driver.moves(now, None, reader.stamps)
                time.sleep(0.002)
            status = stop(process)
            reader.join(timeout=30)
            driver.finish()
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
    log = read_all(errors)
    errors.close()
    if status != 0:
        raise RuntimeError(f"{binary} under callgrind ended with {status}:\n{log[-2000:]}")
    if won:
        return None
    instructions = None
    with open(out) as profile:
        for line in profile:
            if line.startswith("totals:") or line.startswith("summary:"):
                instructions = int(line.split()[1])
    # The game-over stage's frames were counted too: so are they here.
    lost = game_overs(reader.stamps, reader.counts) if program == "game" else []
    extra = game_over_frames(reader.stamps, lost)
    return instructions, len(reader.stamps), extra


def callgrind(args, folders):
    """Instructions per game-stage frame, by (session, pictures) and program."""
    if shutil.which("valgrind") is None:
        sys.exit("frames.py: valgrind is not installed")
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
                    for _ in range(ATTEMPTS):
                        result = callgrind_run(
                            programs[name], name, session, folders[pictures], args, frames, workdir
                        )
                        if result is not None:
                            break
                        print(f"{name} {session} {pictures}: won under callgrind; a new run")
                    if result is None:
                        sys.exit(f"frames.py: {name} won {ATTEMPTS} times in a row")
                    counted.append(result)
                (i_short, f_short, o_short), (i_long, f_long, o_long) = counted
                figure = (i_long - i_short) / (f_long + o_long - f_short - o_short)
                per_frame[(session, pictures)][name] = figure
                overs = (
                    f"  (+{o_short}, +{o_long} game-over frames)" if o_short or o_long else ""
                )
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


SUMMARY = ["fps", "p50 ms", "p99 ms", "max ms", "min ms", "cpu s/1000f", "peak MiB", "Ir/frame"]


def ratio(a, b):
    return a / b if b else float("nan")


def summary(args, timed_medians, instructions):
    for cell in cells(args):
        session, pictures = cell
        figures = {name: {} for name in PROGRAMS}
        for name in PROGRAMS:
            figures[name].update(timed_medians.get(cell, {}).get(name, {}))
            if name in instructions.get(cell, {}):
                figures[name]["Ir/frame"] = instructions[cell][name]
        print(f"\n== {session} session, {pictures} pictures ==")
        print(header(SUMMARY, 13))
        for name in PROGRAMS:
            print(row(name, figures[name], SUMMARY, 13, whole=("Ir/frame",)))
        game = figures["game"]
        for other in ("floor", "limit"):
            # The least gap is the reader's jitter: no ratio.
            shown = {
                c: ratio(game[c], figures[other][c])
                for c in SUMMARY
                if c in game and c in figures[other] and c != "min ms"
            }
            print(row(f"game / {other}", shown, SUMMARY, 13))
        checks = []
        if session == "played":
            checks.append(("instructions <= 0.2 x floor", "Ir/frame", "floor", 0.2))
            checks.append(("instructions <= 2 x limit", "Ir/frame", "limit", 2.0))
        else:
            checks.append(("instructions <= 1.3 x limit", "Ir/frame", "limit", 1.3))
        checks.append(("cpu per 1000 frames <= 0.4 x floor", "cpu s/1000f", "floor", 0.4))
        checks.append(("peak memory <= 1.1 x floor", "peak MiB", "floor", 1.1))
        for text, column, other, most in checks:
            if column in game and column in figures[other]:
                value = ratio(game[column], figures[other][column])
                verdict = "PASS" if value <= most else "FAIL"
                print(f"  {text:<36} {value:>8.3f}  {verdict}")
            else:
                print(f"  {text:<36} {'-':>8}  not measured")
        if "fps" in game:
            verdict = "PASS" if game["fps"] >= 99.5 else "FAIL"
            # A busy machine holds every program back: the others tell.
            others = ", ".join(
                f"{name} {figures[name]['fps']:.2f}" for name in ("floor", "limit")
                if "fps" in figures[name]
            )
            print(f"  {'frames a second >= 99.5':<36} {game['fps']:>8.2f}  {verdict} ({others})")
            # Stamped as read from a pipe: a gap under 10 ms is the reader's jitter.
            print(f"  {'least gap between lines (ms)':<36} {game['min ms']:>8.2f}  (jitter included)")
        else:
            print(f"  {'frames a second >= 99.5':<36} {'-':>8}  not measured")


def main():
    args = parse_args()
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
    summary(args, timed_medians, instructions)


if __name__ == "__main__":
    main()

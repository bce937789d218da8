"""One run of one program in one session, as a skeleton shared by the timed runs and the
callgrind runs: its own X server, a fresh folder with the pictures, the menu, Space, the
session's keys, the lines stamped as they are read, SIGTERM and the exit status."""

import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from PIL import Image

from tests import harness

from .figures import Sample, game_over_frames, game_overs, peak_rss_kib, percentile
from .keys import Driver

# The limit is the floor without its tiles.
PROGRAM_ENV = {"limit": {"PELINVORT_FLOOR_TILES": "none"}}
DEFAULT_ENV = {"SDL_RENDER_DRIVER": "software"}
ALPHA = 0.85


def make_blended(assets):
    """A folder of the five pictures with every pixel's alpha at 85 %, as PNG data (also
    under the .jpg names: SDL_image tells the format by content)."""
    folder = Path(tempfile.mkdtemp(prefix="pelinvort-blended-"))
    for name in harness.PICTURES:
        with Image.open(Path(assets) / name) as picture:
            rgba = picture.convert("RGBA")
        rgba.putalpha(rgba.getchannel("A").point(lambda a: round(a * ALPHA)))
        rgba.save(folder / name, format="PNG")
        with Image.open(folder / name) as made:
            if made.mode != "RGBA" or made.getchannel("A").getextrema()[1] >= 255:
                shutil.rmtree(folder, ignore_errors=True)
                raise SystemExit(f"frames: cannot make a transparent {name}")
    return folder


def environment(base, extra, program):
    env = {**base, **DEFAULT_ENV, **PROGRAM_ENV.get(program, {})}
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


class Run:
    """`with Run(...) as run:` the program started on a fresh X server in a fresh folder
    and its window found (`window_after`: seconds from start to the window mapped); at the
    end SIGTERM, and everything taken down whatever happened."""

    def __init__(self, binary, program, session, pictures, args, command=None, window_in=30):
        self.binary, self.program, self.session = binary, program, session
        self.pictures, self.args = pictures, args
        self.command, self.window_in = command, window_in
        self.xserver = harness.xserver_for(binary)
        self.folder = None
        self.game = None
        self.errors = None
        self.status = None
        self.stamps = []
        self.counts = []

    def __enter__(self):
        try:
            self.folder = tempfile.mkdtemp(prefix="pelinvort-frames-")
            for picture in Path(self.pictures).iterdir():
                if picture.is_file():
                    shutil.copy(picture, self.folder)
            self.errors = tempfile.TemporaryFile(mode="w+b")
            self.xserver.start()
            env = environment(self.xserver.env(), self.args.env, self.program)
            self.game = harness.Game(self.binary, self.folder, self.xserver, env, self.command)
            started = time.monotonic()
            self.game.start(stderr=self.errors)
            if self.game.poll_window(self.window_in) is None:
                self.stop()
                raise RuntimeError(
                    f"{self.binary}: no window (status {self.status}); stderr: {self.stderr()}"
                )
            self.window_after = time.monotonic() - started
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.game is not None:
            self.game.kill()
        self.xserver.stop()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace").strip()

    def space(self):
        self.game.key_to_window("space").wait()

    def lines(self):
        """(stamps, counts) of the lines so far; a line that is no number counts -1."""
        stamps, lines = self.game.snapshot(len(self.counts))
        self.stamps += stamps
        for line in lines:
            try:
                self.counts.append(int(line))
            except ValueError:
                self.counts.append(-1)
        return self.stamps, self.counts

    def play(self, driver, until, since=None, tick=None):
        """Keys and Spaces until `until()` holds or the program ends, `tick(now, stamps)`
        called on the way; the time the game was found won, else None."""
        while not until() and self.game.alive():
            now = time.monotonic()
            stamps, counts = self.lines()
            if driver.watch(now, stamps, counts):
                return now
            if tick is not None:
                tick(now, stamps)
            driver.moves(now, since, stamps)
            time.sleep(0.002)
        return None

    def sample(self):
        return Sample(self.game.pid, self.xserver.pid)

    def stop(self):
        """SIGTERM (SDL makes it a quit request), then the exit status."""
        proc = self.game.proc
        if proc.poll() is None:
            self.game.terminate()
        try:
            self.status = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.game.kill()
            self.status = "killed"
        self.game.wait_exit(30)
        return self.status


def timed_run(binary, program, session, pictures, args):
    """One timed run; returns a dict of figures."""
    with Run(binary, program, session, pictures, args) as run:
        time.sleep(0.3)  # a few menu frames, as a player would see
        run.space()
        first_line_by = time.monotonic() + 10
        while not run.game.line_count() and run.game.alive():
            if time.monotonic() > first_line_by:
                run.stop()
                raise RuntimeError(f"{binary}: no game-stage line 10 s after Space")
            time.sleep(0.001)
        driver = Driver(run.game, session, args, keys_by_frame=False)
        game_start = time.monotonic()
        measure_from = game_start + args.warmup
        end = measure_from + args.seconds
        first = {}

        def tick(now, stamps):
            if not first and now >= measure_from:
                first["lines"], first["sample"] = len(stamps), run.sample()

        won_at = run.play(driver, lambda: time.monotonic() >= end, game_start, tick)
        if not run.game.alive():
            raise RuntimeError(f"{binary} ended early ({run.game.proc.returncode}): {run.stderr()}")
        stamps, counts = run.lines()
        if not first:  # won within the warm-up: nothing measured
            first["lines"], first["sample"] = len(stamps), run.sample()
        lines_to, last = len(stamps), run.sample()
        peak = peak_rss_kib(run.game.pid)
        status = run.stop()
        driver.finish()
        stderr = run.stderr()
    lines_from = first["lines"]
    stamps = stamps[lines_from:lines_to]
    # Gaps across a game over are the game-over stage, not a frame's gap.
    lost = game_overs(stamps, counts[lines_from:lines_to]) if program == "game" else []
    left_out = set(lost)
    gaps = sorted(stamps[i] - stamps[i - 1] for i in range(1, len(stamps)) if i not in left_out)
    frames = len(stamps)
    # The CPU also ran the game-over stage's frames: count them too.
    cpu_frames = frames + game_over_frames(stamps, left_out)
    cpu, server, gl = last.since(first["sample"])

    def per_1000(seconds):
        return seconds / cpu_frames * 1000 if frames else float("nan")

    return {
        "fps": len(gaps) / sum(gaps) if gaps else 0.0,
        "p50 ms": percentile(gaps, 0.50) * 1e3,
        "p99 ms": percentile(gaps, 0.99) * 1e3,
        "max ms": (gaps[-1] if gaps else float("nan")) * 1e3,
        "min ms": (gaps[0] if gaps else float("nan")) * 1e3,
        "cpu s/1000f": per_1000(cpu),
        "srv s/1000f": per_1000(server),
        "sum s/1000f": per_1000(cpu + server),
        "llvmpipe %": 100 * gl / cpu if cpu > 0 else 0.0,
        "peak MiB": peak / 1024,
        "start s": run.window_after,
        "_frames": frames,
        "_moves": counts[lines_to - 1] if lines_to else 0,
        "_game_overs": len(left_out),
        "_game_over_frames": cpu_frames - frames,
        "_stage_ended": None if won_at is None else won_at - game_start,
        "_status": status,
        "_stderr": stderr,
    }


def callgrind_run(binary, program, session, pictures, args, frames, out):
    """Instructions, lines and game-over frames of one callgrind run that prints about
    `frames` lines; None when the game was won before that."""
    command = [
        "valgrind",
        "--tool=callgrind",
        f"--callgrind-out-file={out}",
        "--toggle-collect=*FrameCap<*>::wait*",
        # After the toggle, which would otherwise start with collection off.
        "--collect-atstart=yes",
        binary,
    ]
    with Run(binary, program, session, pictures, args, command, window_in=300) as run:
        run.space()
        driver = Driver(run.game, session, args, keys_by_frame=True)
        deadline = time.monotonic() + 600
        won = run.play(
            driver, lambda: run.game.line_count() >= frames or time.monotonic() > deadline
        )
        status = run.stop()
        driver.finish()
        stamps, counts = run.lines()
        log = run.stderr()
    if status != 0:
        raise RuntimeError(f"{binary} under callgrind ended with {status}:\n{log[-2000:]}")
    if won is not None:
        return None
    instructions = None
    with open(out) as profile:
        for line in profile:
            if line.startswith("totals:") or line.startswith("summary:"):
                instructions = int(line.split()[1])
    # The game-over stage's frames were counted too: so are they here.
    lost = game_overs(stamps, counts) if program == "game" else []
    return instructions, len(stamps), game_over_frames(stamps, lost)

#!/usr/bin/env python3
"""CPU a frame of the Windows game under Wine beside the Linux game's, side by side in one
run: each round runs both, in turn, idle in the game stage (Space, then no keys) under a
fresh Xvfb of its own, and reads its lines for --seconds after --warmup.

    PELINVORT_WINEPREFIX=build/windows/wine /usr/bin/python3 -m bench.wine_frames \\
        build/ci/pelinvort build/windows/pelinvort.exe assets [--rounds 3] [--seconds 5]

For each run it prints the frames a second, the game's own CPU a frame (its threads'
run time from /proc/PID/task/*/schedstat, the frame cap's wait included) and, under
Wine, the wineserver's over the same stretch; then the medians and their ratio.
"""

import argparse
import os
import statistics
import sys
import time

from measure import fragment
from tests import harness
from tests.harness import wine

# The Windows game's own CPU a frame under Wine, at most this many times the Linux game's.
TARGET = 3.0


def process_cpu_ns(pid):
    """Run time of every thread of `pid`, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def wineservers(prefix):
    """The pids of the wineservers of `prefix`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in env:
            found.append(int(pid))
    return found


def run(binary, assets, warmup, seconds):
    with harness.Session(binary, assets) as game:
        game.find_window()
        game.start_game()
        time.sleep(warmup)
        servers = (
            wineservers(os.environ.get("PELINVORT_WINEPREFIX", ""))
            if wine.is_windows(binary)
            else []
        )
        lines0, cpu0 = game.line_count(), process_cpu_ns(game.pid)
        server0 = sum(process_cpu_ns(p) for p in servers)
        t0 = time.monotonic()
        time.sleep(seconds)
        lines1, cpu1 = game.line_count(), process_cpu_ns(game.pid)
        server1 = sum(process_cpu_ns(p) for p in servers)
        t1 = time.monotonic()
        frames = lines1 - lines0
        return {
            "fps": frames / (t1 - t0),
            "cpu_ms": (cpu1 - cpu0) / frames / 1e6,
            "server_ms": (server1 - server0) / frames / 1e6 if servers else None,
        }


def main():
    # The whole docstring: what it prints, and how.
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("assets")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--warmup", type=float, default=1.0)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--markdown", metavar="FILE", help="also write the figures there")
    args = parser.parse_args()
    os.environ.setdefault("SDL_RENDER_DRIVER", "software")
    results = {"linux": [], "windows": []}
    rows = []
    for r in range(args.rounds):
        order = ["linux", "windows"] if r % 2 == 0 else ["windows", "linux"]
        for name in order:
            binary = os.path.abspath(getattr(args, name))
            got = run(binary, os.path.abspath(args.assets), args.warmup, args.seconds)
            results[name].append(got)
            server = "" if got["server_ms"] is None else f", wineserver {got['server_ms']:.3f}"
            print(
                f"round {r + 1} {name:7}: {got['fps']:.1f} frames/s, "
                f"CPU a frame {got['cpu_ms']:.3f} ms{server}",
                flush=True,
            )
            wineserver = "-" if got["server_ms"] is None else f"{got['server_ms']:.3f}"
            rows.append(
                f"| {r + 1} | {name} | {got['fps']:.1f} | {got['cpu_ms']:.3f} | {wineserver} |"
            )
    native = statistics.median(g["cpu_ms"] for g in results["linux"])
    wine = statistics.median(g["cpu_ms"] for g in results["windows"])
    servers = [g["server_ms"] for g in results["windows"] if g["server_ms"] is not None]
    ratio = wine / native
    verdict = "PASS" if ratio <= TARGET else "FAIL"
    summary = [
        f"median CPU a frame: Linux {native:.3f} ms, Windows under Wine {wine:.3f} ms",
        f"Wine / Linux: {ratio:.2f} x (the game's own CPU), at most {TARGET:g} x: {verdict}",
    ]
    if servers:
        both = wine + statistics.median(servers)
        summary.append(f"with the wineserver: {both:.3f} ms, {both / native:.2f} x")
    for line in summary:
        print(line)
    if args.markdown:
        table = [
            "| round | game | frames a second | CPU ms a frame | wineserver ms a frame |",
            "|---|---|---|---|---|",
            *rows,
            "",
            *(f"- {line}" for line in summary),
        ]
        command = "/usr/bin/python3 -m bench.wine_frames " + " ".join(sys.argv[1:])
        fragment.write(args.markdown, "The game under Wine beside Linux's", command, table)
    return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    sys.exit(main())

"""How long the README's two commands take, cold and warm, on a few CPUs.

    /usr/bin/python3 -m bench.commands [--cpus 0,1] [--only play|test]
                                       [--markdown docs/figures/commands.md]

Clones this checkout's commit (HEAD) into a scratch folder, as a newcomer's clone, and runs
there, pinned to --cpus with taskset, one after the other:

- `scripts/play.sh` with no display, cold (no build yet) and warm (again, built): the time
  it takes until the game starts, which with no display is where it stops, saying so;
- `tests/run.sh`, cold (the web's and Windows' libraries' caches empty: PELINVORT_WEB_CACHE
  and PELINVORT_WINDOWS_CACHE are fresh folders) and warm (again in the same clone, caches
  and build folders kept).

The Debian packages are as this machine has them: the fragment says whether a run had to
install any. Each run's output goes to build/commands/NAME.log in this checkout. The
fragment is written after every run, so that an interrupted bench keeps what it measured.

It prints a line per run as it ends (its seconds, exit status and what it did), and with
--markdown writes the README's table: for each command, cold or warm, the minutes and
seconds it took, what it did, and how much of the pinned CPUs' time other work on the
machine took meanwhile (their busy time in /proc/stat less the run's own CPU time), since
figures are only the tree's own where that is near 0 %: measure them on a quiet machine.
The fragment names the commit it measured (the clone's HEAD).
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

from measure import fragment

ROOT = fragment.ROOT
LOGS = ROOT / "build" / "commands"
NO_DISPLAY = "display"  # the game's one line when it has none names it

RUNS = [
    # (name, command, which of the two)
    ("play, cold", ["scripts/play.sh"], "play"),
    ("play, warm", ["scripts/play.sh"], "play"),
    ("test, cold", ["tests/run.sh"], "test"),
    ("test, warm", ["tests/run.sh"], "test"),
]


def clone(into):
    head = subprocess.run(
        ["git", "-C", str(ROOT), "rev-parse", "HEAD"], capture_output=True, text=True, check=True
    ).stdout.strip()
    subprocess.run(["git", "clone", "-q", str(ROOT), into], check=True)
    subprocess.run(
        ["git", "-c", "advice.detachedHead=false", "-C", into, "checkout", "-q", head], check=True
    )


def cpu_list(cpus):
    """taskset's list ("0,1", "0-3") as CPU numbers."""
    found = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        found.update(range(int(first), int(last or first) + 1))
    return found


def busy_seconds(cpus):
    """The time the CPUs have been busy since boot, all processes', from /proc/stat."""
    tick = os.sysconf("SC_CLK_TCK")
    busy = 0
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name.startswith("cpu") and name[3:].isdigit() and int(name[3:]) in cpus:
                # user nice system idle iowait irq softirq steal: all but idle and iowait
                values = [int(v) for v in fields[:8]]
                busy += sum(values) - values[3] - values[4]
    return busy / tick


def own_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(name, command, clone_dir, cpus, env):
    log = LOGS / (name.replace(", ", "-") + ".log")
    pinned = cpu_list(cpus)
    busy, own = busy_seconds(pinned), own_seconds()
    started = time.monotonic()
    with open(log, "wb") as out:
        done = subprocess.run(
            ["taskset", "-c", cpus, *command],
            cwd=clone_dir,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=subprocess.STDOUT,
        )
    seconds = time.monotonic() - started
    others = busy_seconds(pinned) - busy - (own_seconds() - own)
    share = max(0.0, others) / (seconds * len(pinned))
    text = log.read_text(errors="replace")
    # install-deps.sh's line when it installs (CMake's "-- Installing:" lines are not it).
    installed = any(line.startswith("Installing:") for line in text.splitlines())
    return seconds, done.returncode, installed, text, log, share


def verdict(kind, status, text):
    if kind == "play":
        # With no display the game is built and then says it cannot start.
        last = text.strip().splitlines()[-1] if text.strip() else ""
        ok = status == 1 and NO_DISPLAY in last
        return "built; the game started and said it has no display" if ok else "FAILED"
    return "passed" if status == 0 and "All tests passed." in text else "FAILED"


def table(results, cpus, skipped):
    lines = [
        "| command | cold or warm | minutes | seconds | what it did | other work on those CPUs |",
        "|---|---|---|---|---|---|",
    ]
    for name, command, kind in RUNS:
        which = name.split(", ")[1]
        if name not in results:
            why = "not run" if kind in skipped else "not measured yet"
            lines.append(f"| `{' '.join(command)}` | {which} | - | - | {why} | - |")
            continue
        seconds, status, installed, said, share = results[name]
        packages = "installed packages; " if installed else ""
        lines.append(
            f"| `{' '.join(command)}` | {which} | {seconds / 60:.1f} | {seconds:.0f} "
            f"| {packages}{said} (exit {status}) | {share:.0%} of their time |"
        )
    lines += [
        "",
        f"Each in a fresh clone, pinned to CPUs {cpus} (`taskset -c {cpus}`), one after the "
        "other; cold: no build yet and empty caches of the web's and Windows' libraries; warm: "
        "the same command again in the same clone. The machine's Debian packages were already "
        "there unless a row says it installed some. Other work: the CPUs' busy time (/proc/stat) "
        "less the command's own CPU time, a share of their time while it ran.",
    ]
    return lines


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--cpus", default="0,1", help="taskset's CPU list (default 0,1)")
    parser.add_argument("--only", choices=["play", "test"], help="only this command")
    parser.add_argument("--markdown", metavar="FILE", help="write the figures' fragment here")
    args = parser.parse_args()
    if shutil.which("taskset") is None:
        sys.exit("commands: taskset is missing (Debian: util-linux)")
    LOGS.mkdir(parents=True, exist_ok=True)
    skipped = {"play", "test"} - {args.only} if args.only else set()
    command = "/usr/bin/python3 -m bench.commands" + (f" --only {args.only}" if args.only else "")
    if args.cpus != "0,1":
        command += f" --cpus {args.cpus}"
    results = {}
    failed = False
    with tempfile.TemporaryDirectory(prefix="pelinvort-commands-") as work:
        clone_dir = os.path.join(work, "pelinvort")
        clone(clone_dir)
        env = dict(
            os.environ,
            PELINVORT_WEB_CACHE=os.path.join(work, "web-cache"),
            PELINVORT_WINDOWS_CACHE=os.path.join(work, "windows-cache"),
        )
        for var in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        for name, cmd, kind in RUNS:
            if kind in skipped:
                continue
            print(f"{name}: running (log: {LOGS})", file=sys.stderr, flush=True)
            seconds, status, installed, text, log, share = run(name, cmd, clone_dir, args.cpus, env)
            said = verdict(kind, status, text)
            failed |= said == "FAILED"
            results[name] = (seconds, status, installed, said, share)
            print(
                f"{name}: {seconds:.0f} s, exit {status}, {said}, other work {share:.0%} of "
                f"the CPUs (log: {log})",
                flush=True,
            )
            if args.markdown:
                fragment.write(
                    args.markdown,
                    "The README's commands, cold and warm",
                    command,
                    table(results, args.cpus, skipped),
                    root=clone_dir,
                )
    if failed:
        sys.exit("commands: FAIL: a command did not do what it should (see its log)")


if __name__ == "__main__":
    main()

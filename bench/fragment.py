"""Markdown fragments of figures for docs/figures/: each says the command that made it, the
commit it was measured at and the machine it ran on, so that no figure is typed by hand.

    fragment.write(path, title, command, lines)
"""

import os
import platform
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def commit(root=ROOT):
    """The short commit, with "+ changes" when tracked files differ from it."""
    try:
        head = subprocess.run(
            ["git", "-C", str(root), "rev-parse", "--short", "HEAD"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
        dirty = subprocess.run(
            ["git", "-C", str(root), "status", "--porcelain", "--untracked-files=no"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown (not a git checkout)"
    return f"{head} + changes" if dirty else head


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def machine():
    """CPU model, the CPUs this process may run on (of all), kernel."""
    usable = len(os.sched_getaffinity(0))
    total = os.cpu_count()
    cpus = f"{usable} CPUs" if usable == total else f"{usable} of {total} CPUs"
    return f"{cpu_model()}, {cpus}, Linux {platform.release()}"


def stamp(command, root=ROOT):
    return f"Measured by `{command}` at commit {commit(root)} on {machine()}."


def write(path, title, command, lines, root=ROOT):
    """Writes the fragment: a heading, the stamp, then `lines` (the table and its notes);
    `root` is the checkout that was measured."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    text = [f"#### {title}", "", stamp(command, root), "", *lines]
    path.write_text("\n".join(text).rstrip() + "\n")
    print(f"figures written to {path}")

"""Markdown fragments of figures for docs/figures/: each says the command that made it, the
commit it was measured at and the machine it ran on, so that no figure is typed by hand.

    fragment.write(path, title, command, lines)          # from a Python bench
    /usr/bin/python3 -m bench.fragment FILE --title TITLE -- COMMAND [ARG...]

The command (bench/fragment.py) runs COMMAND, a bench that prints Markdown, and writes its
output so.

A page of the docs (README.md, docs/*.md) shows a fragment between the lines
`<!-- figures/NAME.md -->` and `<!-- end of figures/NAME.md -->`: writing a fragment puts
it there too, and `sync()` (`python3 -m bench.fragment --sync`) puts every fragment where
it is shown. tests/docs/check_docs.py
fails when a page's copy differs from its fragment.
"""

import os
import platform
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def commit(root=ROOT):
    """The short commit, with "+ changes" when tracked files but the docs' pages differ from
    it."""
    try:
        head = subprocess.run(
            ["git", "-C", str(root), "rev-parse", "--short", "HEAD"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
        # The docs' pages take the fragments: changes there measure nothing.
        dirty = subprocess.run(
            [
                "git",
                "-C",
                str(root),
                "status",
                "--porcelain",
                "--untracked-files=no",
                "--",
                ".",
                ":!docs/*.md",
                ":!docs/figures",
                ":!README.md",
            ],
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


def pages(root=ROOT):
    """The docs' pages that may show fragments."""
    return [root / "README.md", *sorted((root / "docs").glob("*.md"))]


def markers(name):
    return f"<!-- figures/{name} -->", f"<!-- end of figures/{name} -->"


def shown(fragment_path):
    """A fragment as a page shows it: without its heading."""
    lines = Path(fragment_path).read_text().splitlines()
    while lines and (lines[0].startswith("#") or not lines[0].strip()):
        lines.pop(0)
    return lines


def placed(text, name, body):
    """`text` with the block of fragment `name` holding `body`; None if it shows none."""
    begin, end = markers(name)
    lines = text.splitlines()
    if begin not in lines or end not in lines:
        return None
    first, last = lines.index(begin), lines.index(end)
    return "\n".join(lines[: first + 1] + body + lines[last:]) + "\n"


def sync(root=ROOT):
    """Puts every fragment of docs/figures/ where a page shows it; returns the pages changed."""
    changed = []
    for page in pages(root):
        if not page.exists():
            continue
        text = page.read_text()
        new = text
        for path in sorted((root / "docs" / "figures").glob("*.md")):
            new = placed(new, path.name, shown(path)) or new
        if new != text:
            page.write_text(new)
            changed.append(page)
    return changed


def write(path, title, command, lines, root=ROOT):
    """Writes the fragment: a heading, the stamp, then `lines` (the table and its notes);
    `root` is the checkout that was measured."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    text = [f"#### {title}", "", stamp(command, root), "", *lines]
    path.write_text("\n".join(text).rstrip() + "\n")
    print(f"figures written to {path}")
    folder = path.resolve().parent
    if (folder.parent.name, folder.name) == ("docs", "figures"):
        # The pages of the checkout the fragment belongs to.
        for page in sync(folder.parent.parent):
            print(f"figures shown in {page}")

#!/usr/bin/env python3
"""The docs hold together: every link of README.md, docs/*.md and tests/*/README.md reaches
a file (and a heading, for a link with #), and every block of figures a page shows is its
fragment in docs/figures/ as the bench wrote it. docs/testing.md says what the suite does:
its list of the suite's steps is tests/run.sh's `step "..."` lines, its list of labels holds
every label of the tests' folders and of a build's tests, and its list of the end-to-end
files is the .py files of tests/e2e/.

usage: /usr/bin/python3 -m tests.docs.check_docs [--labels-of BUILD] [ROOT]
         (exit status 1 on a fault; BUILD: a configured build folder, whose labels
         `ctest --print-labels` lists)
"""

import os
import re
import subprocess
import sys
from pathlib import Path

from measure import fragment

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
BLOCK = re.compile(r"^<!-- figures/(\S+) -->$")


def slug(heading):
    """The anchor a heading gets on a forge: lower case, punctuation gone, spaces to -."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    text = re.sub(r"```.*?```", "", page.read_text(), flags=re.S)
    return {slug(m) for m in re.findall(r"^#+ (.+)$", text, flags=re.M)}


def faults(root, labels=()):
    """The docs' faults; `labels`: a build's labels, each to be in docs/testing.md's."""
    found = []
    for page in fragment.pages(root) + sorted(root.glob("tests/*/README.md")):
        if not page.exists():
            continue
        text = page.read_text()
        outside_code = re.sub(r"```.*?```", "", text, flags=re.S)
        for target in LINK.findall(outside_code):
            if re.match(r"[a-z]+:", target):
                continue  # a web address: not checked here
            name, _, anchor = target.partition("#")
            reached = (page.parent / name).resolve() if name else page
            where = f"{page.relative_to(root)}: link {target}"
            if not reached.exists():
                found.append(f"{where}: no such file")
            elif anchor and reached.suffix == ".md" and anchor not in anchors(reached):
                found.append(f"{where}: no such heading")
        for line in text.splitlines():
            block = BLOCK.match(line)
            if not block:
                continue
            path = root / "docs" / "figures" / block.group(1)
            where = f"{page.relative_to(root)}: figures/{block.group(1)}"
            if not path.exists():
                found.append(f"{where}: no such fragment")
            elif fragment.placed(text, path.name, fragment.shown(path)) != text:
                found.append(
                    f"{where} differs from the fragment: the bench that writes it puts it there "
                    "(or /usr/bin/python3 -m bench.fragment --sync)"
                )
    return found + described(root, labels)


# docs/testing.md's sections that list the steps, the labels and the end-to-end files.
STEPS_SECTION = "The whole suite"
LABELS_SECTION = "Labels"
FILES_SECTION = "The end-to-end tests, file by file"
STEP = re.compile(r'^\s*step "([^"$]+)"', re.M)
# An item's name: `- **name**` or `1. **name**` (a step), `- `name`` (a label, a file).
NAMED_ITEM = re.compile(r"^\s*(?:[-*]|\d+\.) +(?:\*\*(.+?)\*\*|`([^`]+)`)", re.M)


def section(text, heading):
    """The text under `## heading`, to the next heading of that level or higher."""
    found = re.search(rf"^## {re.escape(heading)}\n(.*?)(?=^#{{1,2}} |\Z)", text, re.M | re.S)
    return found.group(1) if found else None


def items(text, bold_only=False):
    """The names the list items of `text` start with (in bold only, if `bold_only`), code
    blocks left out."""
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return [bold or code for bold, code in NAMED_ITEM.findall(text) if bold or not bold_only]


def folder_labels(root):
    """The tests' folders with tests of their own: each test carries its folder's label."""
    return {p.parent.name for p in (root / "tests").glob("*/CMakeLists.txt")}


def build_labels(build):
    """The labels of a configured build's tests."""
    ctest = os.environ.get("PELINVORT_CTEST", "ctest")
    done = subprocess.run(
        [ctest, "--test-dir", str(build), "--print-labels"], capture_output=True, text=True
    )
    if done.returncode != 0:
        raise SystemExit(f"check_docs: {ctest} --print-labels in {build}: {done.stderr.strip()}")
    listed = done.stdout.split("All Labels:", 1)
    return (
        {line.strip() for line in listed[1].splitlines() if line.strip()} if listed[1:] else set()
    )


def described(root, labels=()):
    """What docs/testing.md leaves out of the suite's steps, labels and end-to-end files, or
    names and the code does not have; nothing where there is no docs/testing.md."""
    page = root / "docs" / "testing.md"
    if not page.exists():
        return []
    text = page.read_text()
    found = []
    where = "docs/testing.md"
    run = root / "tests" / "run.sh"
    steps = STEP.findall(run.read_text()) if run.exists() else []
    listed = section(text, STEPS_SECTION)
    if listed is None:
        found.append(f"{where}: no section ## {STEPS_SECTION}")
    else:
        named = items(listed, bold_only=True)
        found += [
            f'{where}: tests/run.sh\'s step "{s}" is not in its steps'
            for s in steps
            if s not in named
        ]
        found += [
            f'{where}: the step "{n}" is not one of tests/run.sh\'s'
            for n in named
            if n not in steps
        ]
    listed = section(text, LABELS_SECTION)
    if listed is None:
        found.append(f"{where}: no section ## {LABELS_SECTION}")
    else:
        named = set(items(listed))
        for label in sorted((folder_labels(root) | set(labels)) - named):
            found.append(f"{where}: the label {label} is not in its labels")
    listed = section(text, FILES_SECTION)
    if listed is None:
        found.append(f"{where}: no section ## {FILES_SECTION}")
    else:
        # Every file named in the section's code spans (`a.py`, `b.py`: ...).
        outside_code = re.sub(r"```.*?```", "", listed, flags=re.S)
        named = set(re.findall(r"`([\w.]+\.py)`", outside_code))
        files = {p.name for p in (root / "tests" / "e2e").glob("*.py") if p.name != "__init__.py"}
        found += [f"{where}: tests/e2e/{f} is not in its files" for f in sorted(files - named)]
        found += [f"{where}: the file {n} is not in tests/e2e/" for n in sorted(named - files)]
    return found


def main():
    args = sys.argv[1:]
    labels = set()
    if args[:1] == ["--labels-of"]:
        if len(args) < 2:
            raise SystemExit(__doc__)
        labels = build_labels(args[1])
        args = args[2:]
    root = Path(args[0] if args else fragment.ROOT).resolve()
    found = faults(root, labels)
    for fault in found:
        print(fault, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"docs: links and figures hold in {len(fragment.pages(root))} pages")


if __name__ == "__main__":
    main()

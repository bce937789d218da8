#!/usr/bin/env python3
"""The docs hold together: every link of README.md, docs/*.md and tests/*/README.md reaches
a file (and a heading, for a link with #), and every block of figures a page shows is its
fragment in docs/figures/ as the bench wrote it.

usage: /usr/bin/python3 -m tests.docs.check_docs [ROOT]     (exit status 1 on a fault)
"""

import re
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


def faults(root):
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
    return found


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else fragment.ROOT).resolve()
    found = faults(root)
    for fault in found:
        print(fault, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"docs: links and figures hold in {len(fragment.pages(root))} pages")


if __name__ == "__main__":
    main()

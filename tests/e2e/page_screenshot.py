#!/usr/bin/env python3
"""The README's picture of the page: the game in headless Chromium, board shown.

usage: /usr/bin/python3 -m tests.e2e.page_screenshot SITE OUT.png   (scripts/maint/screenshots.sh)
"""

import sys

from tests import harness
from tests.harness.page import PageSession

WIDTH, HEIGHT = 720, 600


def take(site, out):
    """Writes the page's picture to `out`; returns the canvas's box in it, (left, top, right,
    bottom)."""
    with PageSession(site, width=WIDTH, height=HEIGHT, console=False) as game:
        game.find_window()
        game.start_game()
        game.wait_more_lines(30)  # the first falls are over
        game.script("return document.fonts.ready.then(() => true);")  # the page's own face
        game.page_screenshot(out)
        box = game.script(
            "const r = Module.canvas.getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom];"
        )
    return tuple(round(v) for v in box)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = sys.argv[1:]
    take(site, out)
    if not harness.Picture.open(out).width:
        sys.exit(f"{out}: empty")
    print(f"page screenshot written to {out}")


if __name__ == "__main__":
    main()

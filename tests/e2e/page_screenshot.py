#!/usr/bin/env python3
"""The README's picture of the page: the game in headless Chromium, board shown.

usage: /usr/bin/python3 -m tests.e2e.page_screenshot SITE OUT.png   (scripts/maint/screenshots.sh)
"""

import sys

from tests import harness
from tests.harness.page import PageSession


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, out = sys.argv[1:]
    with PageSession(site, width=720, height=600, console=False) as game:
        game.find_window()
        game.start_game()
        game.wait_more_lines(30)  # the first falls are over
        game.page_screenshot(out)
    if not harness.Picture.open(out).width:
        sys.exit(f"{out}: empty")
    print(f"page screenshot written to {out}")


if __name__ == "__main__":
    main()

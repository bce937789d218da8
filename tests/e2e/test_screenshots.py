#!/usr/bin/env python3
"""The screenshot script produces the pictures it promises, and docs/ shows what the window
and the page show now."""

import os
import shutil
import subprocess
import sys
import tempfile

from tests import harness
from tests.e2e import page_screenshot
from tests.harness import Classifier, Picture, is_red, is_white
from tests.harness.board import SCORE_TEXT_CELLS, UNKNOWN

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")
# A pixel differs where a channel is further apart than fonts drawn a little differently
# make it; a picture differs where more than a small share of its pixels do.
THRESHOLD = 64
MOST_DIFFERING = 0.01
REMAKE = "scripts/maint/screenshots.sh remakes it"


class ScreenshotScriptTest(harness.GameTestCase):
    def assert_shows(self, name, fresh, leave_out=None):
        """docs/NAME looks like `fresh`, outside the box `leave_out`."""
        kept = Picture.open(os.path.join(DOCS, name))
        self.assertEqual(
            (kept.width, kept.height),
            (fresh.width, fresh.height),
            f"docs/{name} is not the size shown now: {REMAKE}",
        )
        share = kept.share_differing(fresh, THRESHOLD, leave_out)
        self.assertLessEqual(
            share, MOST_DIFFERING, f"docs/{name} differs in {share:.1%} of its pixels: {REMAKE}"
        )

    def assert_board_of_today(self, name, board):
        """Every cell of a board picture in docs/ is one of today's pictures (the deal is
        random: the cells' pictures are what can be judged)."""
        grid = Classifier(harness.ASSETS).board(board)
        unknown = [
            (c, r)
            for r, row in enumerate(grid)
            for c, kind in enumerate(row)
            if kind == UNKNOWN and (c, r) not in SCORE_TEXT_CELLS
        ]
        self.assertEqual(unknown, [], f"docs/{name}: cells unlike any picture: {REMAKE}")

    @harness.only(harness.DESKTOP, "the window's pictures")
    def test_writes_menu_and_board_and_end_screens_when_reached(self):
        out = tempfile.mkdtemp(prefix="pelinvort-shots-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        done = subprocess.run(
            [sys.executable, "-m", "tests.e2e.screenshots", harness.BINARY, harness.ASSETS, out],
            capture_output=True,
            text=True,
            timeout=240,
            cwd=ROOT,
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        shots = {name: Picture.open(os.path.join(out, name)) for name in sorted(os.listdir(out))}
        self.assertLessEqual({"menu.png", "board.png"}, set(shots), done.stderr)
        for name, shot in shots.items():
            self.assertEqual((shot.width, shot.height), (480, 360), name)
        self.assertGreater(shots["menu.png"].crop(110, 85, 340, 100).count(is_white), 300)
        grid = Classifier(harness.ASSETS).board(shots["board.png"])
        self.assertGreaterEqual(
            sum(k == "block" for row in grid for k in row), 100, harness.format_board(grid)
        )
        if "gameover.png" in shots:
            self.assertGreater(shots["gameover.png"].count(is_red), 500)
        if "win.png" in shots:
            self.assertGreater(shots["win.png"].count(is_white), 300)
        # The menu and the end screens are the same in every run; the board is dealt anew.
        for name in ("menu.png", "gameover.png", "win.png"):
            if name in shots:
                self.assert_shows(name, shots[name])
        self.assert_board_of_today("board.png", Picture.open(os.path.join(DOCS, "board.png")))

    @harness.only(harness.PAGE, "the page's picture, made in Chromium")
    def test_the_page_picture_is_the_page_shown_now(self):
        out = tempfile.mkdtemp(prefix="pelinvort-page-shot-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        fresh = os.path.join(out, "web.png")
        box = page_screenshot.take(harness.BINARY, fresh)
        # Around the canvas the page is the same in every run; in it, a fresh deal.
        self.assert_shows("web.png", Picture.open(fresh), leave_out=box)
        kept = Picture.open(os.path.join(DOCS, "web.png"))
        left, top = box[:2]
        self.assert_board_of_today("web.png", kept.crop(left, top, 480, 360))


if __name__ == "__main__":
    harness.main()

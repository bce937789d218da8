#!/usr/bin/env python3
"""The README screenshot script produces the pictures it promises."""

import os
import shutil
import subprocess
import sys
import tempfile

from tests import harness
from tests.harness import Classifier, Picture, is_red, is_white

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class ScreenshotScriptTest(harness.GameTestCase):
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


if __name__ == "__main__":
    harness.main()

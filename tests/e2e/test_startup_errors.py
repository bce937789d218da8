#!/usr/bin/env python3
"""Start-up failures: status 1 and one line on stderr that names what is missing."""

import os
import shutil
import tempfile
import time

from PIL import Image

from tests import harness
from tests.harness import PICTURES, Game, HarnessError, Picture, XServer, make_workdir

# Per selector: its computed display, its box, its text, and whether it is what is on top at
# its box's centre.
SHOWN = """
const seen = {};
for (const selector of arguments) {
  const el = document.querySelector(selector);
  if (!el) {
    seen[selector] = {display: "none", rect: [0, 0, 0, 0], text: "", onTop: false};
    continue;
  }
  const r = el.getBoundingClientRect();
  const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  seen[selector] = {display: getComputedStyle(el).display, rect: [r.left, r.top, r.width, r.height],
                    text: el.innerText, onTop: !!top && (top === el || el.contains(top))};
}
return seen;
"""


class StartupErrorTest(harness.GameTestCase):
    def check_failure(self, game, name=None):
        try:
            status = game.wait_exit(10)
        except HarnessError as e:
            self.fail(f"{e}: the game should have stopped at start-up")
        err = game.stderr.decode(errors="replace")
        lines = [line for line in err.splitlines() if line.strip()]
        self.assertEqual(status, 1, err)
        self.assertEqual(len(lines), 1, f"expected one stderr line, got {err!r}")
        self.assertTrue(err.endswith("\n"), f"the line is not ended: {err!r}")
        if name:
            self.assertIn(name, lines[0])
        self.assertEqual(game.lines, [], "nothing may be printed on stdout")
        if harness.on_page():
            self.check_page_shows(game, lines[0])
        return lines[0]

    def check_page_shows(self, game, line):
        """The page shows the line where the canvas was, and no canvas: as displayed (its
        computed style, boxes, what is on top at the canvas's place, and its pixels)."""
        seen = game.script(SHOWN, "#canvas", "#status", "#stage")
        canvas, status, stage = seen["#canvas"], seen["#status"], seen["#stage"]
        self.assertTrue(
            canvas["display"] == "none" or canvas["rect"][2:] == [0, 0], f"the canvas shows: {seen}"
        )
        self.assertEqual(status["text"].strip(), line, "the page shows another line")
        self.assertEqual(status["rect"], stage["rect"], "the line is not in the canvas's place")
        self.assertEqual(stage["rect"][2:], [harness.WINDOW_W, harness.WINDOW_H])
        self.assertTrue(status["onTop"], f"something covers the line: {seen}")
        # The page may show the line a paint after its text is there: looked at until seen.
        deadline = time.monotonic() + 10
        while True:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "page.png")
                game.page_screenshot(path)
                with Image.open(path) as image:
                    x, y, w, h = (round(v) for v in stage["rect"])
                    shot = Picture(image.convert("RGB")).crop(x, y, w, h)
            lit = shot.count(lambda p: p[0] > 150 and p[0] > 2 * p[2])
            if lit > 200 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertGreater(lit, 200, "no line to be seen where the canvas was")

    def test_missing_or_unreadable_picture(self):
        for name in PICTURES:
            for fault in ("missing", "broken"):
                with self.subTest(picture=name, fault=fault):
                    faults = {fault: (name,)}
                    with self.session(**faults) as game:
                        line = self.check_failure(game, name)
                    if harness.windows():
                        # Run from inside the zip, the program is alone in a folder.
                        self.assertIn("Unzip the whole pelinvort folder", line)

    @harness.only(harness.PAGE, "the page's data without its face")
    def test_missing_or_unreadable_font(self):
        for fault in ("missing", "broken"):
            with self.subTest(fault=fault):
                with self.session(**{fault: (harness.page.FONT,)}) as game:
                    self.check_failure(game, harness.page.FONT)

    @harness.only(harness.DESKTOP, "a display")
    @harness.only("linux", "no display: Windows always has its desktop")
    def test_no_display(self):
        for case, display in (("unset", None), ("nobody serves it", unserved_display())):
            with self.subTest(display=case):
                with XServer() as xvfb:  # only for its environment; the game is not shown it
                    env = xvfb.env()
                    env.pop("DISPLAY")
                    if display:
                        env["DISPLAY"] = display
                    workdir = make_workdir(harness.ASSETS)
                    game = Game(harness.BINARY, workdir, xvfb, env).start()
                    try:
                        self.check_failure(game)
                    finally:
                        game.kill()
                        shutil.rmtree(workdir, ignore_errors=True)


def unserved_display():
    # Servers started with -displayfd take the lowest free numbers; this is far above them.
    for number in range(7000, 8000):
        if not (
            os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock")
        ):
            return f":{number}"
    raise HarnessError("no free display number")


if __name__ == "__main__":
    harness.main()

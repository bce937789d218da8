#!/usr/bin/env python3
"""Start-up failures: status 1 and one line on stderr that names what is missing."""

import os
import shutil

from tests import harness
from tests.harness import PICTURES, Game, HarnessError, XServer, make_workdir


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
            self.assertFalse(game.window_shown(), "the page shows its canvas after a failed start")

    def test_missing_or_unreadable_picture(self):
        for name in PICTURES:
            for fault in ("missing", "broken"):
                with self.subTest(picture=name, fault=fault):
                    faults = {fault: (name,)}
                    with self.session(**faults) as game:
                        self.check_failure(game, name)

    @harness.page_only("the page's data without its face")
    def test_missing_or_unreadable_font(self):
        for fault in ("missing", "broken"):
            with self.subTest(fault=fault):
                with self.session(**{fault: (harness.page.FONT,)}) as game:
                    self.check_failure(game, harness.page.FONT)

    @harness.desktop_only("a display")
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

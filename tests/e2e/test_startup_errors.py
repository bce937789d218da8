#!/usr/bin/env python3
"""Start-up failures: status 1 and one line on stderr that names what is missing."""

import shutil

import harness
from harness import PICTURES, Game, HarnessError, Xvfb, make_workdir


class StartupErrorTest(harness.GameTestCase):
    def check_failure(self, game, name=None):
        try:
            status = game.wait_exit(20)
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

    def test_missing_or_unreadable_picture(self):
        for name in PICTURES:
            for fault in ("missing", "broken"):
                with self.subTest(picture=name, fault=fault):
                    faults = {fault: (name,)}
                    with self.session(**faults) as game:
                        self.check_failure(game, name)

    def test_no_display(self):
        with Xvfb() as live:
            # A display number that was free a moment ago, while `live` holds its own: nobody
            # serves it.
            with Xvfb() as gone:
                dead_display = gone.display
            env = live.env()
            env["DISPLAY"] = dead_display
            workdir = make_workdir(harness.ASSETS)
            game = Game(harness.BINARY, workdir, live, env).start()
            try:
                self.check_failure(game)
            finally:
                game.kill()
                shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    harness.main()

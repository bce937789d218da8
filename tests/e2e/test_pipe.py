#!/usr/bin/env python3
"""A reader of the move count that goes away, as `pelinvort | head -n 3` does."""

import subprocess
import threading
import time

from tests import harness


class HeadGame(harness.Game):
    """The game with its stdout read by the test itself instead of a thread."""

    def start(self):
        self.proc = subprocess.Popen(
            [self.binary],
            cwd=self.cwd,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            **harness.detached(),
        )
        self._threads = [threading.Thread(target=self._read_stderr, daemon=True)]
        self._threads[0].start()
        return self


class PipeTest(harness.GameTestCase):
    def test_game_plays_on_when_the_reader_of_its_lines_goes_away(self):
        xvfb = harness.XServer().start()
        self.addCleanup(xvfb.stop)
        work = harness.make_workdir(harness.ASSETS)
        game = HeadGame(harness.BINARY, work, xvfb).start()
        self.addCleanup(game.kill)
        game.find_window()
        game.focus()
        game.key("space")
        first = [game.proc.stdout.readline() for _ in range(3)]
        self.assertEqual([line.strip() for line in first], [b"0", b"0", b"0"])
        game.proc.stdout.close()  # head exits; the next write meets a closed pipe
        # Many frames later the game is still there and still answers keys.
        time.sleep(1.0)
        self.assertTrue(game.alive(), f"the game ended: {game.proc.poll()}, {game.stderr!r}")
        game.key("d", "s")
        time.sleep(0.5)
        self.assertTrue(game.alive())
        game.request_close()
        self.assertEqual(game.wait_exit(), 0, game.stderr)
        self.assertEqual(game.stderr, b"")


if __name__ == "__main__":
    harness.main()

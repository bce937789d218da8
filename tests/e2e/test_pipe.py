#!/usr/bin/env python3
"""Standard output that stops taking the move count: a reader that goes away, as
`pelinvort | head -n 3` does, and a full disk, as `pelinvort > /dev/full` is."""

import os
import shutil
import subprocess
import tempfile
import threading
import time

from tests import harness
from tests.harness import board_gone


class HeadGame(harness.Game):
    """The game with its stdout read by the test itself instead of a thread."""

    def start(self):
        self.proc = subprocess.Popen(
            self.command,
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


class FullDiskGame(harness.Game):
    """The game with stdout on /dev/full and stderr in a file, read as it grows."""

    def start(self):
        fd, self.stderr_path = tempfile.mkstemp(prefix="pelinvort-stderr-")
        try:
            with open("/dev/full", "wb") as full:
                self.proc = subprocess.Popen(
                    self.command,
                    cwd=self.cwd,
                    env=self.env,
                    stdin=subprocess.DEVNULL,
                    stdout=full,
                    stderr=fd,
                    **harness.detached(),
                )
        finally:
            os.close(fd)
        return self

    def stderr_now(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def wait_stderr_line(self, timeout=harness.WAIT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.stderr_now():
            if time.monotonic() > deadline or not self.alive():
                raise harness.HarnessError(
                    f"no line on stderr (game {'running' if self.alive() else 'exited'}): "
                    f"{self.stderr_now()!r}"
                )
            time.sleep(0.05)
        return self.stderr_now()


class PipeTest(harness.GameTestCase):
    def test_game_plays_on_when_the_reader_of_its_lines_goes_away(self):
        xvfb = harness.xserver_for(harness.BINARY).start()
        self.addCleanup(xvfb.stop)
        work = harness.make_workdir(harness.ASSETS)
        self.addCleanup(shutil.rmtree, work, True)
        game = HeadGame(harness.BINARY, work, xvfb).start()
        self.addCleanup(game.kill)
        game.find_window()
        game.start_shown()
        first = [game.proc.stdout.readline() for _ in range(3)]
        # As written: a line ends in "\n" alone, wherever the game runs.
        self.assertEqual(first, [b"0\n", b"0\n", b"0\n"])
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

    def test_a_full_disk_is_told_once_and_the_game_plays_on(self):
        for ending in ("close request", "SIGTERM"):
            with self.subTest(ending=ending):
                xvfb = harness.xserver_for(harness.BINARY).start()
                self.addCleanup(xvfb.stop)
                work = harness.make_workdir(harness.ASSETS)
                self.addCleanup(shutil.rmtree, work, True)
                game = FullDiskGame(harness.BINARY, work, xvfb).start()
                self.addCleanup(os.remove, game.stderr_path)
                self.addCleanup(game.kill)
                game.find_window()
                game.start_shown()
                # The first game-stage frame's line is the first write to fail.
                told = game.wait_stderr_line().decode(errors="replace")
                self.assertIn(os.strerror(28), told)  # ENOSPC
                self.assertIn("standard output", told)
                self.assertTrue(game.alive(), f"the game ended: {game.proc.poll()}, {told!r}")
                game.wait_screen(lambda shot: not board_gone(shot))
                game.key("d", "s", "a", "w")  # played on, whatever the moves meet
                self.assertTrue(game.alive())
                if ending == "SIGTERM":
                    game.terminate()
                else:
                    game.request_close()
                self.assertEqual(game.wait_exit(), 0, game.stderr_now())
                err = game.stderr_now().decode(errors="replace")
                self.assertEqual(err, told, "more than the one line on stderr")
                self.assertEqual(err.count("\n"), 1, err)
                xvfb.stop()


if __name__ == "__main__":
    harness.main()

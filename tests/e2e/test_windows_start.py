#!/usr/bin/env python3
"""What a Windows player meets around the game: a failed start told in a box when nothing
reads standard error (the program alone in a folder, started as Explorer starts it), and
only on standard error when something does; the window at the display's DPI, each game
pixel a square of whole screen pixels."""

import difflib
import os
import re
import shutil
import subprocess
import tempfile
import time

from tests import harness
from tests.harness import Game, HarnessError, is_white, make_workdir, wine, xserver_for
from tests.harness.picture import read_words

# How long a failed start may take to end or to show its box: Wine's start-up alone takes a
# second or two on a busy machine.
START_TIMEOUT = 30
# The menu's title; and the window sizes Wine's DPIs give (100 %, 150 %, 200 %).
TITLE_BOX = (110, 85, 340, 100)
ADVICE = "Unzip the whole pelinvort folder, then start pelinvort.exe from that folder."
# The stand-in face the download has beside the program.
FACE = "DejaVuSansCondensed-Bold.ttf"
SIZES = ((96, (480, 360)), (144, (480, 360)), (192, (960, 720)))


def visible(env, name):
    """The visible windows named exactly `name`."""
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
        env=env,
        capture_output=True,
        timeout=10,
    )
    return [int(w) for w in found.stdout.split()]


def plain_words(text):
    """The words of `text` made of letters alone (a file's name with its extension too), as
    a reader of a screen tells them apart from the paths."""
    words = (w.strip(".,:;") for w in text.split())
    return [w for w in words if len(w) > 2 and re.fullmatch(r"[A-Za-z]+(\.[a-z]+)?", w)]


def read_share(wanted, words):
    """The share of the words `wanted` that the words read off a screen, `words`, hold: each
    as it is, or as a reader that takes one letter for another reads it ("vhole", "vvhole")."""
    seen = words.replace("vv", "w").split()
    close = [w for w in wanted if difflib.get_close_matches(w, seen, n=1, cutoff=0.75)]
    return len(close) / len(wanted)


class WindowsStartTest(harness.GameTestCase):
    def alone(self, beside=()):
        """The program in a fresh folder with only the files `beside` of its own folder, as
        Windows copies it alone out of a zip run from Explorer; removed after the test."""
        folder = tempfile.mkdtemp(prefix="pelinvort-alone-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        exe = os.path.join(folder, "pelinvort.exe")
        shutil.copyfile(harness.BINARY, exe)
        for name in beside:
            shutil.copyfile(
                os.path.join(os.path.dirname(harness.BINARY), name), os.path.join(folder, name)
            )
        return exe

    def piped_line(self, exe, xserver):
        """Runs `exe` with standard error on a pipe: its one line, once it has ended with
        status 1 on its own, no box shown meanwhile."""
        game = Game(exe, os.path.dirname(exe), xserver).start()
        try:
            deadline = time.monotonic() + START_TIMEOUT
            while game.alive() and time.monotonic() < deadline:
                self.assertEqual(visible(xserver.env(), wine.BOX_TITLE), [], "a box waits")
                time.sleep(0.1)
            self.assertEqual(game.wait_exit(5), 1)
        finally:
            game.kill()
        self.assertEqual(visible(xserver.env(), wine.BOX_TITLE), [], "a box is left")
        lines = game.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        return lines[0]

    @harness.only("windows", "a program started from Explorer")
    def test_started_with_stderr_on_a_pipe_it_says_so_there_and_ends_at_once(self):
        with xserver_for(harness.BINARY) as xserver:
            line = self.piped_line(self.alone(), xserver)
        self.assertTrue(line.endswith(ADVICE), line)

    @harness.only("windows", "a program started from Explorer")
    def test_alone_in_a_folder_started_from_explorer_it_shows_why_in_a_box(self):
        # Without Impact (as under Wine) the face is looked for first, then the pictures.
        for beside, missing in (((), "font"), ((FACE,), "picture")):
            with self.subTest(missing=missing):
                self.check_box(self.alone(beside), missing)

    def check_box(self, exe, missing):
        with xserver_for(harness.BINARY) as xserver:
            env = xserver.env()
            line = self.piped_line(exe, xserver)
            self.assertIn(missing, line)
            started = wine.start_as_explorer(exe, env)
            try:
                box = self.wait_box(started, env)
                words = self.read_box(xserver, box)
                # The box's text wraps and its paths read poorly off the screen: the words
                # of the line made of letters alone are looked for, the advice's all.
                why = f"the box reads {words!r}, the line is {line!r}"
                self.assertGreaterEqual(read_share(plain_words(line), words), 0.9, why)
                self.assertEqual(read_share(plain_words(ADVICE), words), 1.0, why)
                self.assertIsNone(started.poll(), "the game ended before the box was dismissed")
                # Dismissed, the game ends, with status 1.
                deadline = time.monotonic() + START_TIMEOUT
                while started.poll() is None and time.monotonic() < deadline:
                    if visible(env, wine.BOX_TITLE):
                        harness.run(["xdotool", "windowactivate", "--sync", str(box)], env=env)
                        harness.run(["xdotool", "key", "Return"], env=env)
                    time.sleep(0.5)
                self.assertEqual(started.wait(5), 1)
            finally:
                if started.poll() is None:
                    started.kill()
                    started.wait(5)

    def read_box(self, xserver, box):
        """The words the box shows, read off the screen once they hold the advice: a box is
        mapped a moment before it is drawn, and cannot be captured until it is viewable."""
        deadline = time.monotonic() + START_TIMEOUT
        words = ""
        while time.monotonic() < deadline:
            try:
                shot = xserver.screenshot(box)
            except HarnessError:
                shot = None
            # Read at two sizes: each misreads a letter here and there, rarely the same.
            words = " ".join(read_words(shot, times) for times in (3, 4)) if shot else ""
            if read_share(plain_words(ADVICE), words) == 1.0:
                break
            time.sleep(0.2)
        return words

    def wait_box(self, started, env):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            boxes = visible(env, wine.BOX_TITLE)
            if boxes:
                return boxes[0]
            if started.poll() is not None:
                raise HarnessError(f"the game ended ({started.returncode}) and showed no box")
            time.sleep(0.1)
        raise HarnessError(f"no box named {wine.BOX_TITLE!r} within {START_TIMEOUT}s")

    @harness.only("windows", "Windows' DPI")
    def test_at_each_dpi_the_window_is_a_whole_multiple_of_the_game(self):
        title = None
        with xserver_for(harness.BINARY, 1280, 960) as xserver:
            env = xserver.env()
            try:
                for at, size in SIZES:
                    with self.subTest(dpi=at):
                        wine.set_dpi(at, env)
                        shot = self.menu_at(xserver, env)
                        self.assertEqual((shot.width, shot.height), size)
                        drawn = wine.game_pixels(shot, size[0] // 480)
                        self.assertIsNotNone(drawn, "not drawn in squares of whole pixels")
                        self.assertEqual((drawn.width, drawn.height), (480, 360))
                        # The same title, pixel for pixel, at every scale.
                        shown = drawn.crop(*TITLE_BOX)
                        if title is None:
                            title = shown
                        self.assertIsNone(shown.differs_at(title), "another title")
            finally:
                wine.set_dpi(wine.dpi(), env)

    def menu_at(self, xserver, env):
        """The window's pixels (as many as it has) once the menu's title shows."""
        workdir = make_workdir(harness.ASSETS)
        game = Game(harness.BINARY, workdir, xserver, env).start()
        try:
            game.find_window()
            deadline = time.monotonic() + START_TIMEOUT
            while True:
                shot = xserver.screenshot(game.window)
                if shot.count(is_white) >= 200 or time.monotonic() > deadline:
                    return shot
                time.sleep(0.1)
        finally:
            game.request_close()
            try:
                game.wait_exit(START_TIMEOUT)
            finally:
                game.kill()
                shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    harness.main({"Xvfb": "xvfb", "xdotool": "xdotool", "tesseract": "tesseract-ocr"})

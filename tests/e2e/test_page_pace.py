#!/usr/bin/env python3
"""The page's pace, on its own clock: frames a period apart at the least, many of them
close to it, and none while the page is hidden, with no burst of frames once it shows
again."""

import statistics
import time

from tests import harness

PERIOD_MS = 10.0
# Game-stage frames the pace is judged by.
PACE_FRAMES = 300
# A tenth of the gaps between frames at least are shorter than this: a busy machine
# makes the timer's calls later in most frames, and a pace of 90 frames a second
# never has a gap under 11 ms, less a step of a clock that counts whole milliseconds.
QUICK_GAP_MS = 10.5
HIDDEN_SECONDS = 4.0
# Frames that show the game goes on once the page shows again.
FRAMES_AFTER = 50

# How far apart the page's clock's readings are, as the page itself finds it: its own
# clockStep (shell/web/main.cpp), a function of the page's script.
CLOCK_STEP = "return clockStep();"
# Notes when the page is hidden and shown, on its clock.
WATCH_VISIBILITY = """
window.paceSeen = [];
document.addEventListener("visibilitychange",
  () => paceSeen.push([document.hidden, performance.now()]));
"""


def gaps(stamps):
    return [b - a for a, b in zip(stamps, stamps[1:])]


class PagePaceTest(harness.GameTestCase):
    def open_stage(self):
        """A page in its game stage, closed after the test; returns (page, the index of its
        next line's stamp)."""
        session = harness.PageSession(harness.BINARY, harness.ASSETS)
        game = session.__enter__()
        self.addCleanup(session.__exit__, None, None, None)
        game.find_window()
        game.start_game()
        return game, game.line_count()

    def wait_frames(self, game, count):
        """Waits for `count` more frames without asking the page meanwhile: a script run in
        it holds up its frames."""
        start = game.line_count()
        time.sleep(count * PERIOD_MS / 1000)
        game.wait_lines(start + count)

    @harness.only(harness.PAGE, "the browser's timer paces the page")
    def test_frames_start_a_period_apart_and_close_to_it(self):
        game, start = self.open_stage()
        step = game.script(CLOCK_STEP)
        self.wait_frames(game, PACE_FRAMES)
        seen = sorted(gaps(game.page_stamps[start:]))
        tenth = seen[len(seen) // 10]
        said = (
            f"gaps in ms: least {seen[0]:.2f}, a tenth under {tenth:.2f}, median "
            f"{statistics.median(seen):.2f}, most {seen[-1]:.2f}; the clock's step {step:g}"
        )
        self.assertGreaterEqual(seen[0], PERIOD_MS - step - 1e-6, said)
        self.assertLess(tenth, QUICK_GAP_MS, said)

    @harness.only(harness.PAGE, "a browser's hidden page")
    def test_a_hidden_page_rests_and_shows_again_without_a_burst(self):
        game, start = self.open_stage()
        step = game.script(CLOCK_STEP)
        game.script(WATCH_VISIBILITY)
        game.cover()
        time.sleep(HIDDEN_SECONDS)
        game.uncover()
        self.wait_frames(game, FRAMES_AFTER)
        changes = game.script("return window.paceSeen;")
        hidden = next((at for gone, at in changes if gone), None)
        shown = next((at for gone, at in changes if not gone and hidden and at > hidden), None)
        self.assertTrue(hidden and shown, f"another tab did not hide the page: {changes}")
        stamps = game.page_stamps[start:]
        while_hidden = sum(hidden <= at < shown for at in stamps)
        self.assertEqual(while_hidden, 0, f"frames in {shown - hidden:.0f} ms hidden")
        # The last frame while hidden and the frames after it: no catching up.
        back = [at for at in stamps if at >= shown]
        last = [at for at in stamps if at < shown][-1:]
        self.assertGreaterEqual(len(back), FRAMES_AFTER)
        least = min(gaps(last + back))
        self.assertGreaterEqual(least, PERIOD_MS - step - 1e-6, f"a gap of {least:.2f} ms after")


if __name__ == "__main__":
    harness.main()

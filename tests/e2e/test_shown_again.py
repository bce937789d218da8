#!/usr/bin/env python3
"""A window the display lost shows again what it showed: covered by another window and
uncovered, iconified and restored. The game sends the display only what changed, so
this holds only if it sends the whole window again after such a loss."""

from tests import harness
from tests.harness import HarnessError

# Frames between two screenshots that must agree for the board to count as still: more
# than a stone's fall (every 11 frames).
STILL_FRAMES = 25
# Frames the game gets, once the loss is over, to show the window again.
SHOWN_WITHIN = 20
WHITE = 0xFFFFFF


class ShownAgainTest(harness.GameTestCase):
    def still_board(self, game):
        """The game stage's screen once it stays the same for STILL_FRAMES frames: with no
        keys nothing moves but stones, which come to rest."""
        before = game.screenshot()
        for _ in range(40):
            game.wait_more_lines(STILL_FRAMES)
            now = game.screenshot()
            if now.differs_at(before) is None:
                return now
            before = now
        raise HarnessError("the board never came to rest")

    def assert_shown_again(self, game, shown, what):
        """Within SHOWN_WITHIN frames the window shows `shown` again."""
        differs = None
        for _ in range(SHOWN_WITHIN // 2):
            game.wait_more_lines(2)
            differs = game.screenshot().differs_at(shown)
            if differs is None:
                return
        self.fail(f"{what}: after {SHOWN_WITHIN} frames the window still differs in {differs}")

    def test_covered_and_uncovered_then_iconified_and_restored(self):
        game = self.open_game()
        game.start_game()
        shown = self.still_board(game)
        # The cover is mapped once cover() returns (it waits for the server); what it
        # painted over is gone from the screen.
        with game.xserver.cover(0, 0, 640, 480, colour=WHITE):
            game.wait_more_lines(5)
        self.assert_shown_again(game, shown, "covered and uncovered")

        game.iconify()
        game.wait_more_lines(5)
        game.restore()
        self.assert_shown_again(game, shown, "iconified and restored")
        self.assertTrue(game.alive())
        # No key was pressed: every line is the count 0.
        self.assertEqual(set(game.lines), {"0"})


if __name__ == "__main__":
    harness.main()

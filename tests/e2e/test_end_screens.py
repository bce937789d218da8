#!/usr/bin/env python3
"""Game over and win: their texts, no more frame lines, and Space back into the game."""

import time

from tests import harness
from tests.e2e import plans
from tests.harness import Classifier, is_red

# Fresh deals to try when no short safe walk reaches the screen: enough that all of them
# miss below once in 10^6, at the shares of deals with no walk onto a virus and with none to
# three crystals that `/usr/bin/python3 -m tests.e2e.deal_odds` prints.
RUNS = 10


def right_edge_lit(shot, columns=3):
    """Lit pixels in the last columns: a text running out of the window."""
    return shot.crop(shot.width - columns, 0, columns, shot.height).count(lambda p: max(p) > 0)


class EndScreenTest(harness.GameTestCase):
    def reach(self, planner, ended=None):
        """Plays a deal on which `planner` finds a walk; returns (game, moves counted)."""
        classifier = Classifier(harness.ASSETS)

        def read_board(game):
            game.wait_more_lines(40)  # the first falls are over
            return classifier.board(game.screenshot())

        game, _, path = self.game_with_plan(RUNS, read_board, planner, "short safe walk")
        return game, game.play(plans.keys_for(path), ended)

    def assert_no_more_lines(self, game):
        printed = game.line_count()
        time.sleep(1.0)  # a chance for stray frames; none may come, however slow the machine
        self.assertEqual(game.line_count(), printed, "frame lines printed after the game stage")

    def test_game_over_then_space_resumes_the_board(self):
        # Every step of the walk enters a Block until the last, so each one is counted; the
        # move onto the virus too, in the frame that ends the game stage.
        game, moves = self.reach(plans.step_onto_virus)
        self.assertEqual(game.last_count(), moves)
        shot = game.wait_screen(harness.shows_game_over)
        upper = shot.crop(0, 90, 480, 90).count(is_red)
        lower = shot.crop(0, 210, 480, 90).count(is_red)
        self.assertGreater(upper, 300, "first red line missing")
        self.assertGreater(lower, 300, "second red line missing")
        self.assertEqual(
            shot.count(lambda p: max(p) > 0 and not is_red(p) and p[1] > p[0] // 2),
            0,
            "something else than red text shows",
        )
        self.assert_no_more_lines(game)
        with self.subTest("the texts end inside the window"):
            self.assertEqual(right_edge_lit(shot), 0, "a text is cut off by the window's edge")

        # Space goes back to the board as it was; the count carries on where it stood.
        start = game.line_count()
        game.key("space")
        game.wait_lines(start + 10)
        self.assertEqual(set(game.counts_since(start)), {moves})
        grid = Classifier(harness.ASSETS).board(game.screenshot())
        blocks = sum(k == "block" for row in grid for k in row)
        self.assertGreaterEqual(blocks, 100, harness.format_board(grid))

    def test_three_crystals_win(self):
        # A crystal dealt on the start cell is collected in the first frame: the second
        # crystal of the walk then wins, and the keys after it are no moves.
        game, _ = self.reach(plans.collect_crystals, ended=harness.shows_win)
        shot = game.wait_screen(harness.shows_win)
        self.assertEqual(
            shot.crop(0, 200, 480, 160).count(lambda p: max(p) > 0),
            0,
            "more than the win text shows",
        )
        self.assert_no_more_lines(game)
        with self.subTest("the text ends inside the window"):
            self.assertEqual(right_edge_lit(shot), 0, "the text is cut off by the window's edge")


if __name__ == "__main__":
    harness.main()

#!/usr/bin/env python3
"""A stone falls into the cell dug out under it, and not onto the player."""

from tests import harness
from tests.e2e import plans
from tests.harness import Classifier, HarnessError

# Fresh deals to try when no stone can be dug under safely: enough that all of them miss
# below once in 10^6, at the share of such deals `/usr/bin/python3 -m tests.e2e.deal_odds`
# prints.
RUNS = 8
# Gravity acts every 11 game frames; this many frames hold at least two attempts.
FALL_FRAMES = 40


class GravityTest(harness.GameTestCase):
    def settled_board(self, game, classifier):
        """The board once nothing moves between two looks FALL_FRAMES apart."""
        game.wait_more_lines(FALL_FRAMES)
        grid = classifier.board(game.screenshot())
        for _ in range(5):
            game.wait_more_lines(FALL_FRAMES)
            again = classifier.board(game.screenshot())
            if again == grid:
                return grid
            grid = again
        raise HarnessError(
            "the board kept changing with no key pressed:\n" + harness.format_board(grid)
        )

    def test_stone_falls_into_the_dug_cell_below_it(self):
        classifier = Classifier(harness.ASSETS)
        game, grid, plan = self.game_with_plan(
            RUNS,
            lambda game: self.settled_board(game, classifier),
            plans.dig_under_stone,
            "stone to dig under",
        )
        self.check_fall(game, classifier, grid, plan)

    def check_fall(self, game, classifier, grid, plan):
        (sc, sr), (uc, ur), (ec, er) = plan["stone"], plan["under"], plan["exit"]
        story = [f"plan {plan}", "board:\n" + harness.format_board(grid)]

        def look(when):
            seen = classifier.board(game.screenshot())
            story.append(f"{when}:\n" + harness.format_board(seen))
            return seen

        moves = 0
        for key in plans.keys_for(plan["path"]):
            game.key(key)
            moves += 1
            game.wait_count(moves)

        # Standing under it: the stone waits above the player.
        game.wait_more_lines(FALL_FRAMES)
        seen = look("under the stone")
        self.assertEqual(seen[ur][uc], "player", "\n".join(story))
        self.assertEqual(seen[sr][sc], "stone", "\n".join(story))

        game.key(plans.keys_for([plan["under"], plan["exit"]])[0])
        game.wait_count(moves + 1)
        game.wait_more_lines(FALL_FRAMES)
        seen = look("after stepping away")
        self.assertEqual(seen[er][ec], "player", "\n".join(story))
        # A virus next to the emptied cell may spread into it as the player steps away; the
        # stone then falls onto it and the virus is drawn over the stone.
        fallen = ("stone", "stone+virus")
        self.assertIn(seen[ur][uc], fallen, "the stone did not fall\n" + "\n".join(story))
        self.assertEqual(seen[sr][sc], "empty", "\n".join(story))

        # It rests there: on the player, or on the floor.
        game.wait_more_lines(FALL_FRAMES)
        seen = look("later")
        self.assertIn(seen[ur][uc], fallen, "\n".join(story))


if __name__ == "__main__":
    harness.main()

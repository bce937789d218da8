#!/usr/bin/env python3
"""The walk planners on boards drawn by hand, as the screen would show them."""

import unittest

from tests.e2e import plans
from tests.harness.board import LETTERS

KIND_OF = {letter: kind for kind, letter in LETTERS.items()}

# A stone at (1, 4) over a virus, with a Block at (1, 2) holding up the stone above the start
# cell. The walk can only leave the start downwards through that Block: then the upper stone
# falls through the start cell and the virus, and follows the lower one into its old cell.
HELD_BY_THE_ONLY_WAY_OUT = """
#O##############
vPv#############
################
#v##############
#O##############
################
################
################
################
################
################
################
"""


def board(picture, changes=()):
    """grid[row][column] of kind names from a picture in LETTERS, with `changes` (cell, letter)
    made to it."""
    grid = [[KIND_OF[ch] for ch in line] for line in picture.split()]
    for (c, r), letter in changes:
        grid[r][c] = KIND_OF[letter]
    return grid


class DigUnderStoneTest(unittest.TestCase):
    def test_never_digs_what_holds_up_a_stone_above_the_one_that_falls(self):
        # (what differs from the board above, whether a walk can be had)
        cases = [
            ((), False),
            ((((2, 1), "#"),), True),  # a way out to the right as well
        ]
        for changes, walkable in cases:
            with self.subTest(changes=changes):
                plan = plans.dig_under_stone(board(HELD_BY_THE_ONLY_WAY_OUT, changes))
                if not walkable:
                    self.assertIsNone(plan)
                    continue
                self.assertEqual((plan["stone"], plan["under"]), ((1, 4), (1, 5)))
                self.assertNotIn((1, 2), plan["path"])

    def test_refuses_a_stone_that_one_above_the_start_cell_can_follow_down(self):
        # The stone at (1, 3) under a virus, the start cell above that: whatever stands on the
        # player falls through both once the walk leaves the start cell.
        column = (((2, 1), "#"), ((1, 2), "v"), ((1, 3), "O"), ((1, 4), "#"))
        for top, walkable in (("O", False), ("#", True)):
            with self.subTest(top=top):
                plan = plans.dig_under_stone(
                    board(HELD_BY_THE_ONLY_WAY_OUT, column + (((1, 0), top),))
                )
                if walkable:
                    self.assertEqual(plan["stone"], (1, 3))
                else:
                    self.assertIsNone(plan)


if __name__ == "__main__":
    unittest.main()

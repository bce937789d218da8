#!/usr/bin/env python3
"""The move count on stdout: what raises it, what does not, and that it is printed each frame;
and that each key takes the player its own way."""

import time

from tests import harness
from tests.e2e import plans
from tests.harness import Classifier

# Keys that are not moves, xdotool names; Space in the game stage keeps the game running.
NOT_MOVES = ["x", "q", "Return", "Left", "Right", "Up", "Down", "space", "e", "1"]
# Frames to watch after a key for a count that rises late or twice.
SETTLE_FRAMES = 20
# Fresh deals to try when a board offers no safe order of the four moves (a virus or a stone
# dealt on the start cell, a stone or virus next to it): enough that all of them miss below
# once in 10^6, at the share of such deals `/usr/bin/python3 -m tests.e2e.deal_odds` prints.
RUNS = 14


class MoveCountTest(harness.GameTestCase):
    def safe_game(self):
        """A game in its game stage whose board allows D, A, W, S in some safe order."""
        classifier = Classifier(harness.ASSETS)

        def read_board(game):
            game.wait_more_lines(5)
            return classifier.board(game.screenshot())

        game, grid, plan = self.game_with_plan(
            RUNS, read_board, plans.four_moves, "safe order of four moves"
        )
        return game, plan, harness.format_board(grid)

    def assert_count_stays(self, game, value, board):
        start = game.line_count()
        game.wait_more_lines(SETTLE_FRAMES)
        counts = game.counts_since(start)
        self.assertEqual(set(counts), {value}, f"counts after the key: {counts}\n{board}")

    def assert_player_at(self, game, cells, moves, board):
        """After `moves` moves the player stands on cells[moves], and the Block cell it has
        just left is dug out."""
        classifier = Classifier(harness.ASSETS)
        shot = game.screenshot()
        grid = classifier.board(shot)
        (c, r), (pc, pr) = cells[moves], cells[moves - 1]
        seen = harness.format_board(grid)
        self.assertEqual(
            grid[r][c],
            "player",
            f"after {moves} moves the player should be at column {c}, row {r}:\n"
            f"{seen}\nbefore:\n{board}",
        )
        self.assertEqual(grid[pr][pc], "empty", f"the cell left was not dug out:\n{seen}")

    def test_each_move_key_counts_once(self):
        game, (keys, cells), board = self.safe_game()
        first, held, third, fourth = keys

        with self.subTest("frames are printed with no key pressed"):
            start = game.line_count()
            game.wait_more_lines(60)
            self.assertEqual(set(game.counts_since(start)), {0})

        with self.subTest("keys that are not moves"):
            for name in NOT_MOVES:
                game.key(name)
            # A move after them: once it is counted, the keys before it have been read too.
            game.key(first)
            game.wait_count(1)
            self.assert_count_stays(game, 1, board)
            self.assertEqual(min(game.counts_since(0)), 0)
            self.assert_player_at(game, cells, 1, board)

        with self.subTest("a key held for a second is one move"):
            game.keydown(held)
            time.sleep(1.0)
            game.keyup(held)
            game.wait_count(2)
            self.assert_count_stays(game, 2, board)
            self.assert_player_at(game, cells, 2, board)

        with self.subTest("single presses"):
            for expected, key in ((3, third), (4, fourth)):
                game.key(key)
                game.wait_count(expected)
                self.assert_count_stays(game, expected, board)
                self.assert_player_at(game, cells, expected, board)

        with self.subTest("the count never falls and steps by one"):
            counts = game.counts_since(0)
            steps = {b - a for a, b in zip(counts, counts[1:])}
            self.assertLessEqual(steps, {0, 1}, counts)
            self.assertTrue(game.alive())


if __name__ == "__main__":
    harness.main()

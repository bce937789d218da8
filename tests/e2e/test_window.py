#!/usr/bin/env python3
"""The window, the menu, the board after Space, and how the game ends."""

import time

from tests import harness
from tests.harness import Classifier, Game, HarnessError, is_dark, is_white

# The title is set at (130, 100) and the prompt at (60, 210); the boxes leave room for
# whichever font stands in.
TITLE_BOX = (110, 85, 340, 100)  # x, y, width, height
PROMPT_BOX = (40, 195, 440, 110)
# What the start cell can show once the game stage runs, whatever was dealt on it.
START_CELL = ("player", "player+virus", "stone")


def idle_keys():
    """Keys that mean nothing to the game; on Windows, Alt+F4 is the system's own close."""
    return ("Escape", "q", "x", "Return", "ctrl+c") + (() if harness.windows() else ("alt+F4",))


def outside(shot, boxes):
    """Pixels of `shot` outside all `boxes`."""
    for y in range(shot.height):
        for x in range(shot.width):
            if not any(bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in boxes):
                yield shot.pixel(x, y)


class MenuTest(harness.GameTestCase):
    def test_window_is_480_by_360_and_named_pelinvort(self):
        game = self.open_game()
        self.assertEqual(game.name(), "Pelinvort")
        self.assertEqual(game.geometry(), (480, 360))
        shot = game.screenshot()
        self.assertEqual((shot.width, shot.height), (480, 360))

    def test_title_is_white_and_alone_on_black(self):
        game = self.open_game()
        shot = game.wait_screen(lambda s: s.crop(*TITLE_BOX).count(is_white) > 0)
        title = shot.crop(*TITLE_BOX)
        self.assertGreater(title.count(is_white), 300, "too few white title pixels")
        # The prompt is grey, never white; nothing but the title is white.
        self.assertEqual(shot.crop(*PROMPT_BOX).count(is_white), 0)
        lit = [p for p in outside(shot, (TITLE_BOX, PROMPT_BOX)) if not is_dark(p, 0)]
        self.assertEqual(lit, [], "the menu draws outside its two texts")

    def test_prompt_blinks_light_grey_and_menu_prints_nothing(self):
        game = self.open_game()
        seen = []  # "dark" / "grey" states of the prompt, in order, repeats dropped
        brightest = set()
        edge_lit = 0  # lit prompt pixels at the window's right edge
        # Three blinks of 50 frames each; a busy machine may draw far fewer than 100 a second.
        deadline = time.monotonic() + 3 * harness.WAIT_TIMEOUT
        while seen[-3:] != ["dark", "grey", "dark"] and time.monotonic() < deadline:
            prompt = game.screenshot().crop(*PROMPT_BOX)
            top = max(prompt.pixels(), key=sum)
            state = "dark" if is_dark(top, 0) else "grey"
            if state == "grey":
                brightest.add(top)
                edge = prompt.crop(prompt.width - 3, 0, 3, prompt.height)
                edge_lit = max(edge_lit, edge.count(lambda p: max(p) > 0))
            if not seen or seen[-1] != state:
                seen.append(state)
        self.assertEqual(seen[-3:], ["dark", "grey", "dark"], f"prompt states seen: {seen}")
        # Light grey 254, not white: the brightest pixel of the lit prompt.
        self.assertEqual(brightest, {(254, 254, 254)})
        # A hundred menu frames or more have passed: no line may have been printed.
        self.assertEqual(game.lines, [])
        self.assertTrue(game.alive())
        with self.subTest("the prompt ends inside the window"):
            self.assertEqual(edge_lit, 0, "the prompt is cut off by the window's right edge")


class BoardTest(harness.GameTestCase):
    def test_space_shows_the_board_and_starts_the_frame_lines(self):
        game = self.open_game()
        game.start_game()
        game.wait_more_lines(10)
        shot = game.screenshot()
        grid = Classifier(harness.ASSETS).board(shot)
        kinds = [k for row in grid for k in row]
        board = harness.format_board(grid)
        tiles = sum(k not in ("empty", harness.UNKNOWN) for k in kinds)
        self.assertGreaterEqual(tiles, 150, f"too few cells show a tile:\n{board}")
        # Most dealt cells are Blocks. The player starts at (30, 30), and the deal put a tile
        # there too, drawn over the player: a Block is dug and a crystal collected in the first
        # frame (the player alone), a virus stays (the player under it), an opaque stone hides
        # the player until it falls away.
        self.assertGreaterEqual(kinds.count("block"), 100, board)
        self.assertIn(grid[1][1], START_CELL, board)
        players = kinds.count("player") + kinds.count("player+virus")
        self.assertEqual(players, 0 if grid[1][1] == "stone" else 1, board)
        # No move yet: every line is the count 0.
        self.assertEqual(set(game.lines), {"0"})


class EndingTest(harness.GameTestCase):
    def assert_ends_with_status_0(self, stage, end):
        """A fresh game, in the menu or the game stage, ended by `end(game)`: status 0,
        nothing on standard error, and the lines of that stage alone."""
        with self.session() as game:
            game.find_window()
            game.focus()
            if stage == "game":
                game.start_game()
                game.wait_more_lines(5)
            else:
                game.wait_screen(lambda s: s.crop(*TITLE_BOX).count(is_white) > 0)
            end(game)
            try:
                status = game.wait_exit(20)
            except HarnessError as e:
                self.fail(f"{e}; stderr {game.stderr!r}")
            self.assertEqual(status, 0, game.stderr)
            self.assertEqual(game.stderr, b"")
            if stage == "menu":
                self.assertEqual(game.lines, [])
            else:
                self.assertTrue(all(line.isdigit() for line in game.lines))

    @harness.only(harness.DESKTOP, "the window manager's close, SIGTERM and the exit status")
    def test_close_request_and_sigterm_exit_with_status_0(self):
        # For the Windows game, "sigterm" is taskkill: Windows' way to ask a program to end.
        for stage in ("menu", "game"):
            for how, end in (("close", Game.request_close), ("sigterm", Game.terminate)):
                with self.subTest(stage=stage, how=how):
                    self.assert_ends_with_status_0(stage, end)

    def test_no_key_ends_the_game(self):
        game = self.open_game()
        game.key(*idle_keys())
        game.start_game()
        game.key(*(k for k in idle_keys() if k != "x"))
        game.wait_more_lines(30)
        self.assertTrue(game.alive())

    @harness.only("windows", "Alt+F4 is Windows' own close")
    def test_alt_f4_closes_as_a_close_request_does(self):
        for stage in ("menu", "game"):
            with self.subTest(stage=stage):
                self.assert_ends_with_status_0(stage, lambda game: game.key("alt+F4"))


if __name__ == "__main__":
    harness.main()

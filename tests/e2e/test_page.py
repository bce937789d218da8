#!/usr/bin/env python3
"""What only the page has: its focus, its output in the console, keys kept from the page."""

from tests import harness
from tests.e2e.screenshots import lit_prompt

# Long enough that the page could scroll a long way, were the keys let through.
TALL_PAGE = "document.body.style.minHeight = '4000px'; window.scrollTo(0, 0);"


class PageTest(harness.GameTestCase):
    @harness.page_only("the page's focus")
    def test_canvas_has_the_focus_on_load_and_after_a_click(self):
        session = self.session()
        game = session.__enter__()
        self.addCleanup(session.__exit__, None, None, None)
        game.find_window()
        self.assertTrue(game.has_focus(), "the canvas is not focused on load")
        game.script("document.activeElement.blur();")
        self.assertFalse(game.has_focus())
        game.focus()  # a click on the canvas
        self.assertTrue(game.has_focus(), "a click does not focus the canvas")
        self.assertEqual(game.geometry(), (harness.WINDOW_W, harness.WINDOW_H))

    @harness.page_only("the browser's console")
    @harness.not_in("webkit", "WebKitWebDriver reads no console")
    def test_each_line_reaches_the_console_as_one_message(self):
        game = self.open_game(console=True)
        game.console_lines()  # what the page said while loading
        # No move: on some deals the first one ends the game stage, and its lines.
        game.start_game()
        game.wait_more_lines(20)
        printed = game.lines
        logged = [text for level, text in game.console_lines() if level == "INFO"]
        # The console may lag the page by the lines of a frame or two, never differ.
        self.assertGreaterEqual(len(logged), len(printed) - 5, logged[-5:])
        self.assertEqual(logged[: len(printed)], printed[: len(logged)])
        self.assertTrue(all(line.isdigit() for line in logged), logged[:10])

    @harness.page_only("the page's scrolling")
    def test_space_and_move_keys_do_not_scroll_the_page(self):
        game = self.open_game()
        game.script(TALL_PAGE)
        # The move keys on the menu, where they move nothing, so that no deal can end the
        # game stage before the keys are all pressed; the page's handling is the same. The
        # prompt's blink changing after them shows that a menu frame has taken them: in the
        # same frame as the Space they would be moves.
        game.key("s", "d", "w", "a")
        lit = lit_prompt(game.screenshot())
        game.wait_screen(lambda shot: lit_prompt(shot) != lit)
        game.key("space")
        game.wait_lines(5)
        game.key("space")
        game.wait_more_lines(5)
        self.assertEqual(game.scroll(), [0, 0], "a game key scrolled the page")


if __name__ == "__main__":
    harness.main()

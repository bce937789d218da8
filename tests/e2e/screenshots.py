#!/usr/bin/env python3
"""Plays the real game in Xvfb and saves the pictures shown in the README.

usage: screenshots.py BINARY ASSETS OUT_DIR

Writes OUT_DIR/menu.png, board.png, and gameover.png and win.png when a deal lets a short,
safe walk reach them (else says so and goes on). Exit status 1 only if menu or board fail.
"""

import os
import sys

from tests import harness
from tests.e2e import plans
from tests.harness import Classifier, HarnessError, Session

RUNS = 8  # fresh deals to try for the end screens


def lit_prompt(shot):
    return max(shot.crop(40, 195, 440, 110).pixels(), key=sum) != (0, 0, 0)


def menu_and_board(binary, assets, out, classifier):
    with Session(binary, assets) as game:
        game.find_window()
        game.focus()
        game.wait_screen(lit_prompt).save(os.path.join(out, "menu.png"))
    for run in range(RUNS):
        with Session(binary, assets) as game:
            game.find_window()
            game.start_game()
            game.wait_more_lines(20)
            plan = plans.four_moves(classifier.board(game.screenshot()))
            if plan is None and run < RUNS - 1:
                continue  # a deal with a safe walk shows digging; the last one serves as is
            if plan:
                game.play(plan[0][:3])
            game.wait_more_lines(20)
            game.screenshot().save(os.path.join(out, "board.png"))
            return


def end_screen(binary, assets, out, classifier, name, planner, shown):
    for _ in range(RUNS):
        with Session(binary, assets) as game:
            game.find_window()
            game.start_game()
            game.wait_more_lines(20)
            grid = classifier.board(game.screenshot())
            path = planner(grid)
            if path is None:
                continue
            try:
                # A crystal dealt on the start cell wins one crystal early.
                game.play(plans.keys_for(path), ended=shown)
                # The frame of the change shows the board under the text; later ones do not.
                shot = game.wait_screen(shown)
            except HarnessError:
                continue
            shot.save(os.path.join(out, f"{name}.png"))
            return True
    print(f"{name}.png: no deal in {RUNS} allowed reaching it; skipped", file=sys.stderr)
    return False


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, assets, out = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(out, exist_ok=True)
    classifier = Classifier(assets)
    menu_and_board(binary, assets, out, classifier)
    end_screen(
        binary, assets, out, classifier, "gameover", plans.step_onto_virus, harness.shows_game_over
    )
    end_screen(binary, assets, out, classifier, "win", plans.collect_crystals, harness.shows_win)
    print(f"screenshots written to {out}")


if __name__ == "__main__":
    main()

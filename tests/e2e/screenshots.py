#!/usr/bin/env python3
"""Plays the real game in Xvfb and saves the pictures shown in the README.

usage: screenshots.py BINARY ASSETS OUT_DIR

Writes OUT_DIR/menu.png, board.png, and gameover.png and win.png when a deal lets a short,
safe walk reach them (else says so and goes on). Exit status 1 only if menu or board fail.
"""

import os
import sys

import harness
import plans
from harness import Classifier, HarnessError, Session, is_red

RUNS = 8  # fresh deals to try for the end screens


def lit_prompt(shot):
    return max(shot.crop(40, 195, 440, 110).pixels(), key=sum) != (0, 0, 0)


def play(game, path):
    """Walks `path` and waits for each move to be counted."""
    for moves, key in enumerate(plans.keys_for(path), start=game.last_count() + 1):
        game.key(key)
        game.wait_count(moves)


def menu_and_board(binary, assets, out, classifier):
    with Session(binary, assets) as game:
        game.find_window()
        game.focus()
        game.wait_screen(lit_prompt).save_png(os.path.join(out, "menu.png"))
    for run in range(RUNS):
        with Session(binary, assets) as game:
            game.find_window()
            game.start_game()
            game.wait_more_lines(20)
            plan = plans.four_moves(classifier.board(game.screenshot()))
            if plan is None and run < RUNS - 1:
                continue  # a deal with a safe walk shows digging; the last one serves as is
            if plan:
                play(game, plan[1][:4])
            game.wait_more_lines(20)
            game.screenshot().save_png(os.path.join(out, "board.png"))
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
                play(game, path)
            except HarnessError:
                continue  # the count stops once the game leaves its game stage
            try:
                # The frame of the change shows the board under the text; later ones do not.
                shot = game.wait_screen(shown, timeout=10)
            except HarnessError:
                continue
            shot.save_png(os.path.join(out, f"{name}.png"))
            return True
    print(f"{name}.png: no deal in {RUNS} allowed reaching it; skipped", file=sys.stderr)
    return False


def game_over_shown(shot):
    # Red text on black, nothing else lit.
    return shot.count(is_red) > 500 and shot.crop(0, 0, 90, 60).mean() == 0


def win_shown(shot):
    return (shot.crop(140, 90, 300, 90).count(harness.is_white) > 300 and
            shot.crop(0, 200, 480, 160).mean() == 0)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, assets, out = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(out, exist_ok=True)
    classifier = Classifier(assets)
    menu_and_board(binary, assets, out, classifier)
    end_screen(binary, assets, out, classifier, "gameover", plans.step_onto_virus,
               game_over_shown)
    end_screen(binary, assets, out, classifier, "win", plans.collect_crystals, win_shown)
    print(f"screenshots written to {out}")


if __name__ == "__main__":
    main()

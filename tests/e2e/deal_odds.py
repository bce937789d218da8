#!/usr/bin/env python3
"""How often each walk planner finds nothing on a deal: the odds behind the tests' caps on
fresh deals.

usage: deal_odds.py [DEALS [SEED]]   (default 20000 deals)

Deals boards as the game does (each cell a Block 9/11, a stone 1/11, a virus 1/11, then five
crystals on random cells, which clear theirs), makes the board the screen shows (the start
cell dug or its crystal collected under the player, a virus drawn over the player, a stone
hiding it; the cells under the score text unknown; stones fallen through viruses and
crystals), and asks each planner of plans.py for a walk. A test that tries N fresh deals
skips with odds p**N, p the share printed here.
"""

import random
import sys

from tests.e2e import plans
from tests.harness import COLUMNS, ROWS, SCORE_TEXT_CELLS, UNKNOWN

# Drawn in this order, later over earlier.
LAYERS = ("player", "block", "stone", "virus", "crystal")
SHOWN = {
    ("player",): "player",
    ("player", "stone"): "stone",
    ("player", "virus"): "player+virus",
    ("stone", "virus"): "stone+virus",
    ("stone", "crystal"): "stone+crystal",
}


def deal(rng):
    cells = {}
    for c in range(COLUMNS):
        for r in range(ROWS):
            v = rng.randint(0, 10)
            cells[(c, r)] = {"stone"} if v > 9 else {"block"} if v <= 8 else {"virus"}
    for _ in range(5):
        cells[(rng.randint(0, 15), rng.randint(0, 11))] = {"crystal"}
    # The first frame digs a Block and collects a crystal on the start cell.
    cells[plans.START] = {"player"} | (cells[plans.START] & {"stone", "virus"})
    return cells


def settle(cells):
    """Stones fall through everything but a Block, a stone or the player."""
    moved = True
    while moved:
        moved = False
        for r in range(ROWS - 2, -1, -1):
            for c in range(COLUMNS):
                below = cells[(c, r + 1)]
                if "stone" in cells[(c, r)] and not below & {"block", "stone", "player"}:
                    cells[(c, r)].discard("stone")
                    below.add("stone")
                    moved = True
    return cells


def shown(cells):
    grid = [[None] * COLUMNS for _ in range(ROWS)]
    for (c, r), kinds in cells.items():
        layers = tuple(k for k in LAYERS if k in kinds)
        kind = "empty" if not layers else layers[0] if len(layers) == 1 else SHOWN[layers]
        grid[r][c] = UNKNOWN if (c, r) in SCORE_TEXT_CELLS else kind
    return grid


PLANNERS = {  # planner, read before the first fall (the moves test) or settled
    "four_moves": (plans.four_moves, False),
    "dig_under_stone": (plans.dig_under_stone, True),
    "step_onto_virus": (plans.step_onto_virus, True),
    "collect_crystals": (plans.collect_crystals, True),
}


def main():
    deals = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    misses = dict.fromkeys(PLANNERS, 0)
    for _ in range(deals):
        cells = deal(rng)
        fresh = shown(cells)
        settled = shown(settle(cells))
        for name, (planner, after_falls) in PLANNERS.items():
            if planner(settled if after_falls else fresh) is None:
                misses[name] += 1
    for name, miss in misses.items():
        print(f"{name:18} no walk on {miss:6} of {deals} deals ({miss / deals:.4f})")


if __name__ == "__main__":
    main()

"""Which picture each 30x30 cell of a game-stage screenshot shows."""

import os

from .picture import CELL, COLUMNS, ROWS, Picture

# The five pictures the game reads from the folder it runs in.
PICTURES = ("player.jpg", "Alien2_0.png", "texturakamnya.jpg", "Alien3_0.png", "8.png")
# What a cell can show; the pictures are drawn over black, transparent parts included.
KIND_PICTURE = {
    "player": "player.jpg",
    "block": "Alien2_0.png",
    "stone": "texturakamnya.jpg",
    "virus": "Alien3_0.png",
    "crystal": "8.png",
}
# Two tiles on one cell, the upper drawn over the lower: a stone that fell onto a virus or a
# crystal, a virus dealt on the player's start cell.
STACKED = {
    "stone+virus": ("stone", "virus"),
    "stone+crystal": ("stone", "crystal"),
    "player+virus": ("player", "virus"),
}
UNKNOWN = "?"
# The score text, "score: N" from (320, 90), is drawn over the tiles there; what those cells
# hold cannot be told (a Block under the text is near the match limit), so they read as
# unknown. The box leaves room for a wider stand-in font.
SCORE_TEXT_BOX = (320, 90, 100, 30)  # x, y, width, height
SCORE_TEXT_CELLS = frozenset(
    (c, r)
    for r in range(ROWS)
    for c in range(COLUMNS)
    if c * CELL < SCORE_TEXT_BOX[0] + SCORE_TEXT_BOX[2]
    and (c + 1) * CELL > SCORE_TEXT_BOX[0]
    and r * CELL < SCORE_TEXT_BOX[1] + SCORE_TEXT_BOX[3]
    and (r + 1) * CELL > SCORE_TEXT_BOX[1]
)
# Mean absolute difference (0..255) above which a cell matches no picture (text over it, two
# tiles sharing a cell, ...). The pictures differ from each other by far more than this.
MATCH_LIMIT = 28.0
LETTERS = {
    "player": "P",
    "block": "#",
    "stone": "O",
    "virus": "v",
    "crystal": "*",
    "empty": ".",
    "stone+virus": "V",
    "stone+crystal": "C",
    "player+virus": "p",
    UNKNOWN: "?",
}


class Classifier:
    """Tells which picture each cell of a screenshot shows, against references made from
    the pictures in `assets_dir`."""

    def __init__(self, assets_dir):
        self.references = {"empty": Picture.blank(CELL, CELL)}
        size = (CELL, CELL)
        for kind, name in KIND_PICTURE.items():
            self.references[kind] = Picture.reference(os.path.join(assets_dir, name), size)
        for kind, (lower, upper) in STACKED.items():
            self.references[kind] = Picture.reference(
                os.path.join(assets_dir, KIND_PICTURE[upper]),
                size,
                over=os.path.join(assets_dir, KIND_PICTURE[lower]),
            )

    def kind(self, cell_picture):
        diffs = {k: cell_picture.mean_abs_diff(ref) for k, ref in self.references.items()}
        best = min(diffs, key=diffs.get)
        return best if diffs[best] <= MATCH_LIMIT else UNKNOWN

    def board(self, shot):
        """grid[row][column] of kind names, of a screenshot of the game stage."""
        return [
            [
                UNKNOWN if (c, r) in SCORE_TEXT_CELLS else self.kind(shot.cell(c, r))
                for c in range(COLUMNS)
            ]
            for r in range(ROWS)
        ]


def format_board(grid):
    return "\n".join("".join(LETTERS[k] for k in row) for row in grid)

"""Chooses key presses that are safe on a dealt board, seen through a screenshot.

The deal is random, so the tests read the board and pick moves whose outcome does not depend
on luck. Facts of the rules relied on here:
- a cell holding a Block never takes a virus or a falling stone, so stepping into a Block cell
  always succeeds and never ends on a virus;
- viruses spread only from their fifth infection step on, and only into emptied cells;
- a stone falls only into an emptied cell, never onto the player's.
"""

import itertools
from collections import deque

from tests.harness import COLUMNS, ROWS, UNKNOWN

START = (1, 1)  # the player's cell (30, 30)
STEP = {"d": (1, 0), "a": (-1, 0), "w": (0, -1), "s": (0, 1)}
KEY_OF = {v: k for k, v in STEP.items()}
STONES = ("stone", "stone+virus", "stone+crystal")


def at(grid, cell):
    c, r = cell
    if 0 <= c < COLUMNS and 0 <= r < ROWS:
        return grid[r][c]
    return None  # outside the window


def add(cell, step):
    return cell[0] + step[0], cell[1] + step[1]


def keys_for(path):
    """The key presses that walk through `path` (a list of neighbouring cells)."""
    return [KEY_OF[(b[0] - a[0], b[1] - a[1])] for a, b in zip(path, path[1:])]


def four_moves(grid):
    """An order of D, A, W, S, one press each from the start, that cannot end on a virus.

    Within four presses no virus has spread yet, so it is enough that every cell the player
    stands on after a press holds a Block now, and that nothing can fall into a cell the player
    comes back to: the cell above each visited cell is a Block, another visited cell, or off the
    board. Returns (keys, cells) or None.
    """
    for keys in itertools.permutations("daws"):
        pos, visited = START, [START]
        for k in keys:
            pos = add(pos, STEP[k])
            visited.append(pos)
        new_cells = set(visited[1:]) - {START}
        if not all(at(grid, c) == "block" for c in new_cells):
            continue
        if at(grid, START) != "player":
            continue
        cells = set(visited)
        if all(
            c[1] == 0 or at(grid, (c[0], c[1] - 1)) == "block" or (c[0], c[1] - 1) in cells
            for c in cells
        ):
            return list(keys), visited
    return None


def block_path(grid, start, goal, avoid=()):
    """Shortest path from `start` to `goal` through Block cells only (start excluded from the
    check), not entering `avoid`. Returns the list of cells, start first, or None."""
    avoid = set(avoid)
    prev = {start: None}
    todo = deque([start])
    while todo:
        cell = todo.popleft()
        if cell == goal:
            path = []
            while cell is not None:
                path.append(cell)
                cell = prev[cell]
            return path[::-1]
        for step in STEP.values():
            nxt = add(cell, step)
            if nxt in prev or nxt in avoid or at(grid, nxt) != "block":
                continue
            prev[nxt] = cell
            todo.append(nxt)
    return None


def held_above(grid, cell):
    """Whether nothing can come down the column into `cell` once it empties, and what holds
    the column above it up.

    A stone falls through viruses, crystals and emptied cells, and the player's start cell
    empties as the walk leaves it; so look up the column to the first Block, which holds
    everything above it for as long as the walk leaves it standing. Returns (clear, holder):
    clear is False when a stone, or a cell that cannot be read, comes first; holder is that
    Block's cell, or None at the top edge.
    """
    c, r = cell
    for above in ((c, rr) for rr in range(r - 1, -1, -1)):
        kind = at(grid, above)
        if kind == "block":
            return True, above
        if kind in STONES or kind == UNKNOWN:
            return False, None
    return True, None


def dig_under_stone(grid):
    """A walk that digs out the cell under a resting stone from the side, then leaves it so
    that the stone drops into it and stops there.

    Returns a dict: stone (its cell), under (the cell it will fall into), path (cells from the
    start to `under`, walked through Blocks only) and exit (the cell stepped to afterwards); or
    None when no stone on this board fits.
    """
    best = None
    for r in range(ROWS - 1):
        for c in range(COLUMNS):
            stone, under = (c, r), (c, r + 1)
            if at(grid, stone) != "stone" or at(grid, under) != "block":
                continue
            # Nothing may follow it down into its old cell.
            clear, holder = held_above(grid, stone)
            if not clear:
                continue
            below = (c, r + 2)
            if r + 2 < ROWS:
                # Leave downwards: the stone then rests on the player, one cell down.
                if at(grid, below) != "block":
                    continue
                exits = [below]
            else:
                # On the last row it stops on the floor; leave sideways.
                exits = [x for x in ((c - 1, r + 1), (c + 1, r + 1)) if at(grid, x) == "block"]
            for side in ((c - 1, r + 1), (c + 1, r + 1)):
                if side != START and at(grid, side) != "block":
                    continue
                for exit_cell in exits:
                    if exit_cell == side:
                        continue
                    # Digging the Block that holds up the column would let a stone higher
                    # up follow it.
                    path = block_path(grid, START, side, avoid=(under, exit_cell, holder))
                    if path is None:
                        continue
                    plan = {
                        "stone": stone,
                        "under": under,
                        "path": path + [under],
                        "exit": exit_cell,
                    }
                    if best is None or len(plan["path"]) < len(best["path"]):
                        best = plan
    return best


def nothing_falls_in(grid, walk):
    """Whether no stone can drop into a crystal or virus cell of `walk` before the player
    enters it (a stone there would refuse the step, or be pushed away).

    Block cells never take a stone. The board is read settled, so a stone reaches a crystal or
    virus cell only by falling down its column through cells that are open or that the walk
    opens: look up the column until a Block the walk has not dug yet (or the Block the player
    steps down from, which holds any stone above it) or the top edge; any stone on the way,
    or a cell that cannot be read, may come down.
    """
    for k, cell in enumerate(walk[1:], start=1):
        if at(grid, cell) == "block":
            continue
        c, r = cell
        dug = set(walk[:k])
        for above in ((c, rr) for rr in range(r - 1, -1, -1)):
            kind = at(grid, above)
            if kind == "block" and (above not in dug or above == walk[k - 1]):
                break
            if kind in STONES or kind == UNKNOWN:
                return False
    return True


def step_onto_virus(grid):
    """A walk through Blocks to a cell next to a virus, then onto the virus. Cells list or
    None."""
    best = None
    for r in range(ROWS):
        for c in range(COLUMNS):
            if at(grid, (c, r)) != "virus":
                continue
            for step in STEP.values():
                side = add((c, r), step)
                if side != START and at(grid, side) != "block":
                    continue
                path = block_path(grid, START, side)
                if path is None or (best is not None and len(path) + 1 >= len(best)):
                    continue
                if nothing_falls_in(grid, path + [(c, r)]):
                    best = path + [(c, r)]
    return best


def collect_crystals(grid, count=3):
    """A walk through Blocks that enters `count` crystal cells, never entering a cell twice.
    Cells list or None."""
    crystals = {(c, r) for r in range(ROWS) for c in range(COLUMNS) if grid[r][c] == "crystal"}
    walkable = [
        ["block" if (c, r) in crystals else grid[r][c] for c in range(COLUMNS)] for r in range(ROWS)
    ]
    pos, walk, taken = START, [START], set()
    while len(taken) < count:
        left = crystals - taken
        options = [p for p in (block_path(walkable, pos, g, avoid=walk) for g in left) if p]
        if not options:
            return None
        path = min(options, key=len)
        walk += path[1:]
        taken.update(c for c in path if c in crystals)
        pos = path[-1]
    return walk if nothing_falls_in(grid, walk) else None

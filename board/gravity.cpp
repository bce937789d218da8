/*
 * Lowers PhysBlocks by trying a one-cell step and undoing it when blocked; gravityTick updates
 * each block once, lowest first when one is due.
 */
#include "board/gravity.h"

#include <algorithm>
#include <vector>

namespace pelinvort {

void PhysBlock::update(Board& board) {
  ++frames;
  if (frames <= 10) return;
  frames = 0;
  board.PhysBlockG.moveBy(*this, 0, CELL);
  // The block finds itself in PhysBlockG, so only a count above 1 means another.
  const bool landed = !board.BlockG.overlapping(*this).empty() ||
                      !board.PlayerG.overlapping(*this).empty() ||
                      board.PhysBlockG.overlapping(*this).size() > 1;
  if (landed) board.PhysBlockG.moveBy(*this, 0, -CELL);
  // A step from y 330 gives bottom 390; this restores 330.
  if (rect().bottom() > SCREEN_HEIGHT) {
    Rect floor = rect();
    floor.setBottom(SCREEN_HEIGHT);
    board.PhysBlockG.moveTo(*this, floor.x, floor.y);
  }
}

void gravityTick(Board& board) {
  bool anyFalls = false;
  for (const PhysBlock& block : board.PhysBlockG.all()) {
    // update() counts before it tests: 10 here becomes 11 and falls.
    if (block.frames >= 10) {
      anyFalls = true;
      break;
    }
  }
  if (!anyFalls) {
    for (PhysBlock& block : board.PhysBlockG.all()) block.update(board);
    return;
  }
  // The set's own order stays as it is; only the visiting order is by height.
  std::vector<PhysBlock*> order;
  order.reserve(board.PhysBlockG.size());
  for (PhysBlock& block : board.PhysBlockG.all()) order.push_back(&block);
  // With due blocks at y 60 and 90, the lower must leave first or the upper is refused.
  std::stable_sort(order.begin(), order.end(), [](const PhysBlock* a, const PhysBlock* b) {
    return a->rect().y > b->rect().y;
  });
  for (PhysBlock* block : order) block->update(board);
}

}  // namespace pelinvort

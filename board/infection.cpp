/*
 * Ages the viruses, spreads them to the four neighbouring cells and reports contact with the
 * player.
 */
#include "board/infection.h"

namespace pelinvort {

bool VirusBlock::update(Board& board) {
  // From 0, the fifth call spreads; the increment below then leaves 1, so later spreads come every
  // fourth call.
  if (timer > 3) {
    timer = 0;
    const Rect at = rect();
    board.makeVirusBlock(at.x - CELL, at.y);
    board.makeVirusBlock(at.x + CELL, at.y);
    board.makeVirusBlock(at.x, at.y - CELL);
    board.makeVirusBlock(at.x, at.y + CELL);
  }
  ++timer;
  return !board.PlayerG.overlapping(*this).empty();
}

bool infectionStep(Board& board) {
  bool caught = false;
  // Index, not iterators: newborns are appended while we walk.
  const std::size_t present = board.VirusBlockG.size();
  for (std::size_t i = 0; i < present; ++i) {
    // No early exit on a catch: the remaining viruses must still age.
    if (board.VirusBlockG[i].update(board)) caught = true;
  }
  return caught;
}

}  // namespace pelinvort

/*
 * Builds the board's tiles and settles what happens on an occupied cell: Block and PhysBlock join
 * regardless, a virus gives way, a crystal clears the cell.
 */
#include "board/board.h"

#include <memory>

namespace pelinvort {

Board::Board(PictureLoader& loader) : pictures_(loadPictures(loader)) {
  // Connected before the player joins, so the player's own cell is reported too.
  forEachSet(*this, [&](auto& set, std::size_t) { set.reportChangesTo(&changes_); });
  PlayerG.join(std::make_unique<Player>(pictures_.player, 30, 30));
}

Block& Board::makeBlock(int x, int y) {
  return BlockG.join(std::make_unique<Block>(pictures_.block, x, y));
}

PhysBlock& Board::makePhysBlock(int x, int y) {
  return PhysBlockG.join(std::make_unique<PhysBlock>(pictures_.physBlock, x, y));
}

VirusBlock* Board::makeVirusBlock(int x, int y) {
  const Tile candidate(pictures_.virus, x, y);
  // PlayerG is not asked, so a virus can be made on the player's cell.
  const bool free =
      BlockG.overlapping(candidate).empty() && PhysBlockG.overlapping(candidate).empty() &&
      CristallsG.overlapping(candidate).empty() && VirusBlockG.overlapping(candidate).empty();
  const bool inBounds = x >= 0 && x <= SCREEN_WIDTH && y >= 0 && y <= SCREEN_HEIGHT;
  if (!free || !inBounds) return nullptr;
  return &VirusBlockG.join(std::make_unique<VirusBlock>(pictures_.virus, x, y));
}

cristalli& Board::makeCristalli(int x, int y) {
  auto crystal = std::make_unique<cristalli>(pictures_.crystal, x, y);
  // CristallsG is not cleared, so two crystals can share a cell.
  BlockG.removeOverlapping(*crystal);
  VirusBlockG.removeOverlapping(*crystal);
  PhysBlockG.removeOverlapping(*crystal);
  return CristallsG.join(std::move(crystal));
}

}  // namespace pelinvort

/*
 * Brings the platform's board picture up to date. Cells marked as changed are compared with the
 * tile counts last painted there, and those that differ are painted anew; a lost picture forces
 * every cell.
 */
#include "shell/board_picture.h"

namespace pelinvort {

namespace {

template <class Kind>
void stackUp(const TileSet<Kind>& set, const Tile& probe, std::vector<Picture>& pictures) {
  for (const Kind* tile : set.overlapping(probe)) pictures.push_back(tile->image());
}

}  // namespace

BoardPicture::Stack BoardPicture::stackAt(const Board& board, int x, int y) {
  const Tile probe(Picture{}, x, y);
  Stack stack{};
  forEachSet(board, [&](const auto& set, std::size_t order) {
    stack[order] = set.overlapping(probe).size();
  });
  return stack;
}

void BoardPicture::paintCell(const Board& board, Platform& platform, int column, int row) {
  const int x = column * CELL;
  const int y = row * CELL;
  // Row by row: column 2 of row 1 is entry COLUMNS + 2.
  Stack& painted = painted_[static_cast<std::size_t>(row * CellChanges::COLUMNS + column)];
  const Stack now = stackAt(board, x, y);
  // After a loss, equal counts prove nothing, because the picture they describe is gone.
  if (!whole_ && now == painted) return;  // left and came back, or a refused step
  painted = now;
  const Tile probe(Picture{}, x, y);
  pictures_.clear();
  forEachSet(board, [&](const auto& set, std::size_t) { stackUp(set, probe, pictures_); });
  platform.paintCell(Rect{x, y}, pictures_);
}

void BoardPicture::paint(Board& board, Platform& platform) {
  // Only ever raised here; a full repaint lowers it.
  if (platform.boardPictureLost()) whole_ = true;
  CellChanges& changes = board.changes();
  if (whole_) {
    for (int row = 0; row < CellChanges::ROWS; ++row) {
      for (int column = 0; column < CellChanges::COLUMNS; ++column) {
        paintCell(board, platform, column, row);
      }
    }
    whole_ = false;
  } else {
    for (const CellChanges::Cell& cell : changes.cells()) {
      paintCell(board, platform, cell.column, cell.row);
    }
  }
  // Cleared last, since the loop above reads the list; a full repaint has covered the pending
  // marks too.
  changes.clear();
}

}  // namespace pelinvort

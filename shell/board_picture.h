#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "board/board.h"
#include "shell/platform.h"

namespace pelinvort {

// What the platform's kept board picture shows, cell by cell. A frame
// paints again only the cells whose tiles differ from what was painted
// there last; until the first paint, or after the platform lost the
// picture, that is every cell.
class BoardPicture {
 public:
  // Each changed visible cell, whole, in the sets' drawing order (SETS).
  void paint(Board& board, Platform& platform);

 private:
  // How many tiles of each set stand on a cell, in drawing order. Every
  // tile of a kind shows its kind's picture, so this is what the cell
  // looks like; counts, not presence: two blended crystals are not one.
  using Stack = std::array<std::size_t, SET_COUNT>;

  static Stack stackAt(const Board& board, int x, int y);
  void paintCell(const Board& board, Platform& platform, int column, int row);

  std::array<Stack, static_cast<std::size_t>(CellChanges::COLUMNS* CellChanges::ROWS)> painted_{};
  bool whole_ = true;
  std::vector<Picture> pictures_;  // kept to spare an allocation per cell
};

}  // namespace pelinvort

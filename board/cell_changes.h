#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "board/geometry.h"

namespace pelinvort {

// The window's cells that a tile joined, left, or moved into or out of since
// the last clear(). Candidates only: a refused fall or move marks the cells
// it tried and changes nothing. Cells out of view are never drawn, so they
// are not kept.
class CellChanges {
 public:
  static constexpr int COLUMNS = SCREEN_WIDTH / CELL;
  static constexpr int ROWS = SCREEN_HEIGHT / CELL;

  struct Cell {
    int column = 0;
    int row = 0;
  };

  // The cell of the tile at (x, y), a whole cell's position.
  void mark(int x, int y) {
    if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
    const Cell cell{x / CELL, y / CELL};
    bool& seen = marked_[static_cast<std::size_t>(cell.row * COLUMNS + cell.column)];
    if (seen) return;
    seen = true;
    cells_[count_++] = cell;
  }

  // In the order of their first mark.
  std::span<const Cell> cells() const { return {cells_.data(), count_}; }

  void clear() {
    for (const Cell& cell : cells()) {
      marked_[static_cast<std::size_t>(cell.row * COLUMNS + cell.column)] = false;
    }
    count_ = 0;
  }

 private:
  static constexpr std::size_t ALL = static_cast<std::size_t>(COLUMNS * ROWS);

  std::array<bool, ALL> marked_{};
  std::array<Cell, ALL> cells_{};
  std::size_t count_ = 0;
};

}  // namespace pelinvort

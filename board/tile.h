#pragma once

#include <cstdint>
#include <stdexcept>

#include "board/geometry.h"
#include "board/picture.h"

namespace pelinvort {

class Board;
template <class Kind>
class TileSet;

// One picture on one 30 x 30 square. Positions change only through the
// tile's set, which keeps its per-cell index in step.
// The rules, and the sets' index, rely on every position being a whole cell.
inline void requireOnGrid(int x, int y) {
  if (x % CELL != 0 || y % CELL != 0)
    throw std::invalid_argument("tile position off the cell grid");
}

class Tile {
 public:
  Tile(Picture image, int x, int y) : image_(image), rect_{x, y, CELL, CELL} {
    requireOnGrid(x, y);
  }

  Picture image() const { return image_; }
  const Rect& rect() const { return rect_; }

 private:
  template <class Kind>
  friend class TileSet;

  Picture image_;
  Rect rect_;
  std::uint64_t serial_ = 0;  // joining order within the set
};

class Player : public Tile {
 public:
  using Tile::Tile;
};

// Diggable earth.
class Block : public Tile {
 public:
  using Tile::Tile;
};

// A stone: falls every eleventh game frame, can be pushed sideways.
class PhysBlock : public Tile {
 public:
  using Tile::Tile;

  // One gravity tick.
  void update(Board& board);

  int frames = 0;
};

// Spreads into free neighbouring cells as the player moves.
class VirusBlock : public Tile {
 public:
  using Tile::Tile;

  // One infection step; true when this virus stands on the player's cell.
  bool update(Board& board);

  int timer = 0;
};

// A crystal; three of them win.
class cristalli : public Tile {
 public:
  using Tile::Tile;
};

}  // namespace pelinvort

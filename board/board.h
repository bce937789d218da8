#pragma once

#include <cstddef>
#include <tuple>

#include "board/cell_changes.h"
#include "board/picture.h"
#include "board/tile.h"
#include "board/tile_set.h"

namespace pelinvort {

// The five tile sets and the creation rules of each kind. The player is
// made at (30, 30) as the board is made; the deal comes after.
class Board {
 public:
  // Reads the five pictures once, the player's first.
  explicit Board(PictureLoader& loader);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  Player& player() const { return PlayerG[0]; }
  const Pictures& pictures() const { return pictures_; }
  // The visible cells that every set's joins, removals and moves touched.
  CellChanges& changes() { return changes_; }

  Block& makeBlock(int x, int y);
  PhysBlock& makePhysBlock(int x, int y);
  // A virus joins only on a free cell within 0..480 x 0..360, both ends
  // included; otherwise it leaves no trace and this returns nullptr.
  VirusBlock* makeVirusBlock(int x, int y);
  // Clears its cell of Block, VirusBlock and PhysBlock, in that order, first.
  cristalli& makeCristalli(int x, int y);

  // In drawing order; SETS below names them so.
  TileSet<Player> PlayerG;
  TileSet<Block> BlockG;
  TileSet<PhysBlock> PhysBlockG;
  TileSet<VirusBlock> VirusBlockG;
  TileSet<cristalli> CristallsG;

 private:
  CellChanges changes_;
  Pictures pictures_;
};

// The five sets in drawing order, the bottom of a cell's stack first. Code
// that walks every set walks this list, so that the order lives in one place.
inline constexpr std::tuple SETS{&Board::PlayerG, &Board::BlockG, &Board::PhysBlockG,
                                 &Board::VirusBlockG, &Board::CristallsG};
inline constexpr std::size_t SET_COUNT = std::tuple_size_v<decltype(SETS)>;

// Calls `visit(set, order)` for each set of `board` (const or not), with
// `order` its place in SETS.
template <class AnyBoard, class Visit>
void forEachSet(AnyBoard& board, Visit&& visit) {
  std::apply(
      [&](auto... set) {
        std::size_t order = 0;
        (visit(board.*set, order++), ...);
      },
      SETS);
}

}  // namespace pelinvort

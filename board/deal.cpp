/*
 * Fills the rectangle from one random draw per cell, then lays crystals over the result.
 */
#include "board/deal.h"

namespace pelinvort {

void buildWall(Board& board, RandomSource& random, int taleX, int taleY, int taleWidth,
               int taleHeight) {
  for (int i = taleX; i < taleX + taleWidth; ++i) {
    for (int j = taleY; j < taleY + taleHeight; ++j) {
      // 10 gives a PhysBlock, 9 a virus, 0 to 8 a Block.
      const int randBlock = random.uniform(0, 10);
      if (randBlock > 9) {
        board.makePhysBlock(CELL * i, CELL * j);
      } else if (randBlock <= 8) {
        board.makeBlock(CELL * i, CELL * j);
      } else {
        board.makeVirusBlock(CELL * i, CELL * j);
      }
    }
  }
  // Last, because makeCristalli clears what the loop above put on its cell.
  for (int n = 0; n < 5; ++n) {
    const int x = random.uniform(0, 15);
    const int y = random.uniform(0, 11);
    board.makeCristalli(CELL * x, CELL * y);
  }
}

}  // namespace pelinvort

#pragma once

#include "board/board.h"
#include "board/random_source.h"

namespace pelinvort {

// Deals a random tile on every cell of the rectangle (in cells), column by
// column, then five crystals anywhere on the 16 x 12 window.
void buildWall(Board& board, RandomSource& random, int taleX, int taleY, int taleWidth,
               int taleHeight);

}  // namespace pelinvort

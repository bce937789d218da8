#pragma once

#include "board/board.h"

namespace pelinvort {

// Every PhysBlock takes its gravity step, lowest first, so that a stack
// over a gap falls together in one tick instead of coming apart.
void gravityTick(Board& board);

}  // namespace pelinvort

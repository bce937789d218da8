#pragma once

#include "board/board.h"

namespace pelinvort {

// Every virus present when the step begins takes one step; viruses born in
// it wait for the next, so a newborn never catches the player at once.
// True when some virus stands on the player's cell.
bool infectionStep(Board& board);

}  // namespace pelinvort

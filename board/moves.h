#pragma once

#include <span>

#include "board/board.h"

namespace pelinvort {

// D, A, W and S.
enum class Move { right, left, up, down };

// One step of the player. Vertical steps into a PhysBlock are refused;
// horizontal ones push it. Nothing else refuses a step, not even the
// window's edge: holdInBounds() brings the player back once per frame.
void movePlayer(Board& board, Move move);

// Pushes the first of `blockCollision` (the PhysBlocks on the player's new
// cell) by dirX; a Block or another PhysBlock beyond sends both back.
void pushBlock(Board& board, int dirX, Player& player, std::span<PhysBlock* const> blockCollision);

// The player may stand one cell right of or below the window, never left
// of or above it.
void holdInBounds(Board& board);

// Digs away every Block on the player's cell.
void dig(Board& board);

// Collects the crystals on the player's cell; true if there were any
// (one point however many).
bool collect(Board& board);

}  // namespace pelinvort

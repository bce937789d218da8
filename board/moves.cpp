/*
 * Applies the player's step, digging and collecting to the board. A step is made first and judged
 * afterwards: the player moves, the stones on the new cell are looked up, and a refused step is
 * undone by the opposite move.
 */
#include "board/moves.h"

namespace pelinvort {

void movePlayer(Board& board, Move move) {
  Player& player = board.player();
  switch (move) {
    case Move::right:
      board.PlayerG.moveBy(player, CELL, 0);
      // Looked up after the move, so the span describes the new cell; an empty one lets the step
      // stand.
      pushBlock(board, CELL, player, board.PhysBlockG.overlapping(player));
      break;
    case Move::left:
      board.PlayerG.moveBy(player, -CELL, 0);
      pushBlock(board, -CELL, player, board.PhysBlockG.overlapping(player));
      break;
    case Move::up:
      board.PlayerG.moveBy(player, 0, -CELL);
      if (!board.PhysBlockG.overlapping(player).empty()) board.PlayerG.moveBy(player, 0, CELL);
      break;
    case Move::down:
      board.PlayerG.moveBy(player, 0, CELL);
      if (!board.PhysBlockG.overlapping(player).empty()) board.PlayerG.moveBy(player, 0, -CELL);
      break;
  }
}

void pushBlock(Board& board, int dirX, Player& player, std::span<PhysBlock* const> blockCollision) {
  if (blockCollision.empty()) return;
  PhysBlock& pushed = *blockCollision.front();  // the span dies with the move below
  board.PhysBlockG.moveBy(pushed, dirX, 0);
  // The stone is already in its new cell and counts itself there, so only a second PhysBlock
  // blocks it.
  const bool blocked =
      !board.BlockG.overlapping(pushed).empty() || board.PhysBlockG.overlapping(pushed).size() > 1;
  if (blocked) {
    board.PhysBlockG.moveBy(pushed, -dirX, 0);
    board.PlayerG.moveBy(player, -dirX, 0);
  }
}

void holdInBounds(Board& board) {
  Player& player = board.player();
  Rect at = player.rect();
  // Positions are whole cells, so the first one caught here is -CELL.
  if (at.x <= -1) at.x = 0;
  if (at.y <= -1) at.y = 0;
  if (at.x > SCREEN_WIDTH) at.x = SCREEN_WIDTH;
  if (at.y > SCREEN_HEIGHT) at.y = SCREEN_HEIGHT;
  // moveTo() throws off the grid, so both screen limits must be multiples of CELL.
  if (at != player.rect()) board.PlayerG.moveTo(player, at.x, at.y);
}

void dig(Board& board) {
  board.BlockG.removeOverlapping(board.player());
}

bool collect(Board& board) {
  return board.CristallsG.removeOverlapping(board.player()) > 0;
}

}  // namespace pelinvort

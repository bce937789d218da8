#include "board/deal.h"
#include "shell/game_state.h"

namespace pelinvort {

Game::Game(PictureLoader& pictures, RandomSource& random)
    : board(pictures),  // the sets, and the player at (30, 30)
      player(board.player()) {
  state.score = 0;
  state.running = true;
  buildWall(board, random, 0, 0, 16, 12);
  state.stage = Stage::menu;
  state.timer = 0;
  state.virusTimer = 0;
}

}  // namespace pelinvort

#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "board/random_source.h"
#include "shell/board_picture.h"
#include "shell/platform.h"

namespace pelinvort {

// The game's pace: at most this many frames a second, on every platform.
inline constexpr int FPS = 100;

enum class Stage { menu, game, win, gameOver };

// The program-wide values; made at start-up and never reset.
struct GameState {
  bool running = true;
  Stage stage = Stage::menu;
  int score = 0;
  int virusTimer = 0;  // the move counter
  double timer = 0;    // the menu prompt's blink
  int colourvalue = 0;
};

// Everything a frame works on: the state, the board, and the frame's batch.
class Game {
 public:
  // Makes the player and deals the board from the handed-in pictures and
  // random source.
  Game(PictureLoader& pictures, RandomSource& random);

  GameState state;
  Board board;
  Player& player;
  std::vector<Event> batch;  // kept to spare an allocation per frame
  BoardPicture boardPicture;
};

// One whole frame: clear, take the batch, the stage tests, present, wait,
// blink.
void runFrame(Game& game, Platform& platform);

}  // namespace pelinvort

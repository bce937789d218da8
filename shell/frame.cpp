#include <string>

#include "board/gravity.h"
#include "board/infection.h"
#include "board/moves.h"
#include "shell/game_state.h"

namespace pelinvort {

namespace {

// Compared with D, then A, then W, then S.
bool moveFor(const Event& event, Move& move) {
  if (event.type != Event::Type::keyDown) return false;
  if (event.key == Key::d) {
    move = Move::right;
  } else if (event.key == Key::a) {
    move = Move::left;
  } else if (event.key == Key::w) {
    move = Move::up;
  } else if (event.key == Key::s) {
    move = Move::down;
  } else {
    return false;
  }
  return true;
}

void gameStageFrame(Game& game, Platform& platform) {
  GameState& state = game.state;
  Board& board = game.board;

  // The move pass walks the whole batch again, events before a Space included.
  for (const Event& event : game.batch) {
    Move move{};
    if (!moveFor(event, move)) continue;
    movePlayer(board, move);
    if (infectionStep(board)) state.stage = Stage::gameOver;
    ++state.virusTimer;
  }
  platform.writeMoveCount(state.virusTimer);
  holdInBounds(board);
  // Made before collecting: a point shows from the next frame on.
  const Text scoreText{"score: " + std::to_string(state.score), 20, BLUE};
  dig(board);
  if (collect(board)) ++state.score;
  gravityTick(board);
  // The player drawn before the gravity tick and the other sets after it
  // come out as one paint after it, since gravity never moves the player.
  // Only cells whose tiles changed are painted again; the kept picture then
  // covers the whole window, so the frame's clear costs nothing here.
  game.boardPicture.paint(board, platform);
  platform.showBoard();
  platform.drawText(scoreText, 320, 90);
}

}  // namespace

void runFrame(Game& game, Platform& platform) {
  GameState& state = game.state;
  platform.clear(BLACK);
  platform.takeEvents(game.batch);
  for (const Event& event : game.batch) {
    if (event.type == Event::Type::quit) state.running = false;
    if (event.type == Event::Type::keyDown && event.key == Key::space) state.stage = Stage::game;
  }
  // Separate tests, not a choice of one: a stage set above is seen below.
  if (state.stage == Stage::game) gameStageFrame(game, platform);
  if (state.stage == Stage::menu) {
    state.timer += 0.02;
    platform.drawText({"Pelinvort", 50, WHITE}, 130, 100);
    const auto grey = static_cast<std::uint8_t>(state.colourvalue);
    platform.drawText({"press space to start", 45, {grey, grey, grey}}, 60, 210);
  }
  if (state.score >= 3) state.stage = Stage::win;
  if (state.stage == Stage::win) platform.drawText({"You win!", 50, WHITE}, 150, 100);
  if (state.stage == Stage::gameOver) {
    platform.drawText({"Now you are an INFECTION", 43, RED}, 20, 100);
    platform.drawText({"YOU MUST BURN", 43, RED}, 110, 220);
  }
  platform.present();
  platform.waitForFrameCap();
  if (state.timer > 1) {
    state.colourvalue += 254;
    state.timer = 0;
  }
  if (state.colourvalue >= 255) state.colourvalue = 0;
}

}  // namespace pelinvort

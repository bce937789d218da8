#pragma once

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/game_state.h"
#include "shell/platform.h"

namespace pelinvort::testing {

// A platform that hands out batches and draws nothing: for long runs.
class QuietPlatform : public Platform {
 public:
  void clear(Colour) override {}
  void takeEvents(std::vector<Event>& batch) override { batch = next; }
  void paintCell(const Rect&, std::span<const Picture>) override {}
  void showBoard() override {}
  bool boardPictureLost() override { return false; }
  void drawText(const Text&, int, int) override {}
  void present() override {}
  void waitForFrameCap() override {}
  void writeMoveCount(int moves) override { lastCount = moves; }

  std::vector<Event> next;
  int lastCount = -1;
};

// Each tile on the grid and listed under its own cell in the set's index,
// next to nothing that stands elsewhere; more than one per cell only where
// `sharingAllowed`. The index answers the sharing question without any
// allocation, which keeps long runs and the fuzzer fast.
template <class Kind>
void checkSet(const TileSet<Kind>& set, const char* name, bool sharingAllowed,
              std::ostringstream& faults) {
  for (const Kind& tile : set.all()) {
    const Rect& r = tile.rect();
    if (r.x % 30 != 0 || r.y % 30 != 0 || r.w != 30 || r.h != 30) {
      faults << name << " off the grid at " << r.x << "," << r.y << "; ";
    }
    const auto here = set.overlapping(tile);
    if (std::ranges::find(here, &tile) == here.end()) {
      faults << name << " at " << r.x << "," << r.y << " missing from the index; ";
    }
    for (const Kind* other : here) {
      if (other->rect().x != r.x || other->rect().y != r.y) {
        faults << name << " index lists " << other->rect().x << "," << other->rect().y << " under "
               << r.x << "," << r.y << "; ";
      }
    }
    if (!sharingAllowed && here.size() > 1) {
      faults << "two " << name << " at " << r.x << "," << r.y << "; ";
    }
  }
}

// Each set's name in faults and whether its tiles may share a cell, in
// SETS' order: only crystals may.
inline constexpr std::array<std::pair<const char*, bool>, SET_COUNT> SET_NAMES{{
    {"players", false},
    {"Blocks", false},
    {"PhysBlocks", false},
    {"VirusBlocks", false},
    {"crystals", true},
}};

// What must hold after every frame, whatever the keys. `before` is the
// stage the frame began in; `batch` the frame's events. Empty when all holds.
inline std::string checkInvariants(const Game& game, Stage before, const std::vector<Event>& batch,
                                   int crystalsDealt) {
  std::ostringstream faults;
  const Board& board = game.board;
  forEachSet(board, [&](const auto& set, std::size_t order) {
    checkSet(set, SET_NAMES[order].first, SET_NAMES[order].second, faults);
  });
  if (board.PlayerG.size() != 1) faults << "player count " << board.PlayerG.size() << "; ";
  for (const VirusBlock& v : board.VirusBlockG.all()) {
    if (v.rect().x < 0 || v.rect().x > 480 || v.rect().y < 0 || v.rect().y > 360) {
      faults << "virus out of bounds at " << v.rect().x << "," << v.rect().y << "; ";
    }
  }
  for (const PhysBlock& p : board.PhysBlockG.all()) {
    if (p.rect().y > 330) faults << "PhysBlock below the last row at y " << p.rect().y << "; ";
  }
  const GameState& s = game.state;
  if (s.score < 0 || s.score > crystalsDealt) faults << "score " << s.score << "; ";
  const Rect& at = game.player.rect();
  if (at.x < 0 || at.x > 480 || at.y < 0 || at.y > 360) {
    faults << "player outside the bounds at " << at.x << "," << at.y << "; ";
  }

  bool space = false;
  for (const Event& e : batch)
    space = space || (e.type == Event::Type::keyDown && e.key == Key::space);
  const Stage now = s.stage;
  bool allowed = false;
  if (s.score >= 3) {
    allowed = now == Stage::win;
  } else if (space) {
    allowed = now == Stage::game || now == Stage::gameOver;
  } else {
    allowed = now == before || (before == Stage::game && now == Stage::gameOver);
  }
  if (!allowed) {
    faults << "stage went from " << static_cast<int>(before) << " to " << static_cast<int>(now)
           << (space ? " with Space" : "") << "; ";
  }
  return faults.str();
}

}  // namespace pelinvort::testing

// The bytes deal a board and play frames on it; after every frame the rules'
// invariants must hold, or the run aborts with what went wrong.
//
// Input: 8 bytes of deal seed (little endian, zero-padded when short), then
// one byte per step. The low four bits pick what the step adds to the current
// batch, the high four bits how many times (1 to 16):
//   0-3, 9-12  D, A, W, S         4  Space       5  another key
//   6          a non-key event    7  quit        8, 13-15  end of batch
// Each "end of batch" runs a frame; repeated, the frames after the first get
// empty batches, which is what lets the stones fall. When the bytes run out
// the pending batch is played and a few empty frames follow.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "board/picture.h"
#include "board/random_source.h"
#include "shell/game_state.h"
#include "tests/support/invariants.h"

namespace {

using pelinvort::Event;
using pelinvort::Key;
using pelinvort::Stage;

// Each input is quick however long it is.
constexpr int MAX_FRAMES = 2000;
// Enough for two gravity ticks once the keys stop.
constexpr int SETTLING_FRAMES = 22;
constexpr int CRYSTALS_DEALT = 5;

class NumberedPictures final : public pelinvort::PictureLoader {
 public:
  pelinvort::Picture load(std::string_view) override { return pelinvort::Picture{next_++}; }

 private:
  std::int32_t next_ = 0;
};

enum class Step { event, endOfBatch };

Step decode(std::uint8_t low, Event& event) {
  static constexpr Key MOVES[] = {Key::d, Key::a, Key::w, Key::s};
  if (low <= 3) {
    event = {Event::Type::keyDown, MOVES[low]};
  } else if (low >= 9 && low <= 12) {
    event = {Event::Type::keyDown, MOVES[low - 9]};
  } else if (low == 4) {
    event = {Event::Type::keyDown, Key::space};
  } else if (low == 5) {
    event = {Event::Type::keyDown, Key::other};
  } else if (low == 6) {
    event = {Event::Type::other, Key::other};
  } else if (low == 7) {
    event = {Event::Type::quit, Key::other};
  } else {
    return Step::endOfBatch;
  }
  return Step::event;
}

bool isMove(const Event& e) {
  return e.type == Event::Type::keyDown &&
         (e.key == Key::d || e.key == Key::a || e.key == Key::w || e.key == Key::s);
}

[[noreturn]] void fail(std::uint64_t seed, int frame, const std::string& what) {
  std::fprintf(stderr, "frames_fuzz: seed %llu, frame %d: %s\n",
               static_cast<unsigned long long>(seed), frame, what.c_str());
  std::abort();
}

class Run {
 public:
  explicit Run(std::uint64_t seed) : seed_(seed), deal_(seed), game_(pictures_, deal_) {}

  bool full() const { return frame_ >= MAX_FRAMES; }

  // One frame on `batch`, then every check.
  void frame(const std::vector<Event>& batch) {
    const Stage before = game_.state.stage;
    const int movesBefore = game_.state.virusTimer;
    const int scoreBefore = game_.state.score;
    bool space = false;
    int moves = 0;
    for (const Event& e : batch) {
      quitSeen_ = quitSeen_ || e.type == Event::Type::quit;
      space = space || (e.type == Event::Type::keyDown && e.key == Key::space);
      moves += isMove(e) ? 1 : 0;
    }
    platform_.next = batch;
    platform_.lastCount = -1;
    pelinvort::runFrame(game_, platform_);

    std::string faults = pelinvort::testing::checkInvariants(game_, before, batch, CRYSTALS_DEALT);
    const pelinvort::GameState& s = game_.state;
    if (s.running == quitSeen_) faults += "running is not the opposite of a quit seen; ";
    // The game stage's work runs when the frame began in it or Space came.
    const bool played = before == Stage::game || space;
    const int expectedMoves = movesBefore + (played ? moves : 0);
    if (s.virusTimer != expectedMoves) {
      faults += "move count " + std::to_string(s.virusTimer) + ", expected " +
                std::to_string(expectedMoves) + "; ";
    }
    if (played && platform_.lastCount != s.virusTimer) {
      faults += "printed move count " + std::to_string(platform_.lastCount) + "; ";
    }
    if (!played && platform_.lastCount != -1) faults += "a move count printed outside the game; ";
    if (s.score < scoreBefore || s.score > scoreBefore + 1) {
      faults += "score went from " + std::to_string(scoreBefore) + " to " +
                std::to_string(s.score) + "; ";
    }
    if (!faults.empty()) fail(seed_, frame_, faults);
    ++frame_;
  }

 private:
  std::uint64_t seed_;
  NumberedPictures pictures_;
  pelinvort::SeededRandom deal_;
  pelinvort::Game game_;
  pelinvort::testing::QuietPlatform platform_;
  int frame_ = 0;
  bool quitSeen_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t seed = 0;
  for (std::size_t i = 0; i < 8 && i < size; ++i) seed |= std::uint64_t{data[i]} << (8 * i);
  Run run(seed);
  std::vector<Event> batch;
  // After a quit the real game stops; going on here explores further.
  for (std::size_t i = 8; i < size && !run.full(); ++i) {
    const std::uint8_t low = data[i] & 0x0F;
    const int times = 1 + (data[i] >> 4);
    Event event;
    if (decode(low, event) == Step::event) {
      batch.insert(batch.end(), static_cast<std::size_t>(times), event);
      continue;
    }
    run.frame(batch);
    batch.clear();
    for (int k = 1; k < times && !run.full(); ++k) run.frame(batch);
  }
  if (!batch.empty() && !run.full()) run.frame(batch);
  batch.clear();
  for (int k = 0; k < SETTLING_FRAMES && !run.full(); ++k) run.frame(batch);
  return 0;
}

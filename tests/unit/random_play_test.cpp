#include <gtest/gtest.h>

#include <random>

#include "../support/invariants.h"
#include "fakes.h"

namespace pelinvort {
namespace {

using testing::checkInvariants;
using testing::FakePictures;
using testing::QuietPlatform;

// Random batches of keys over many deals. A failure names the seed that
// replays it: set PELINVORT_SEED to run just that one.
TEST(RandomPlay, InvariantsHoldAfterEveryFrame) {
  const char* only = std::getenv("PELINVORT_SEED");
  const std::uint64_t first = only ? std::stoull(only) : 1;
  const std::uint64_t last = only ? first : 120;
  for (std::uint64_t seed = first; seed <= last; ++seed) {
    FakePictures pictures;
    SeededRandom deal(seed);
    Game game(pictures, deal);
    QuietPlatform platform;
    std::mt19937_64 keys(seed * 7919);
    // Moves far more often than anything else, so boards get dug out and infected.
    const Event choices[] = {{Event::Type::keyDown, Key::d},     {Event::Type::keyDown, Key::a},
                             {Event::Type::keyDown, Key::w},     {Event::Type::keyDown, Key::s},
                             {Event::Type::keyDown, Key::d},     {Event::Type::keyDown, Key::s},
                             {Event::Type::keyDown, Key::space}, {Event::Type::keyDown, Key::other},
                             {Event::Type::other, Key::other}};
    std::uniform_int_distribution<int> length(0, 4);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(choices) - 1);
    for (int frame = 0; frame < 400; ++frame) {
      platform.next.clear();
      const int n = frame == 0 ? 0 : length(keys);
      for (int i = 0; i < n; ++i) platform.next.push_back(choices[pick(keys)]);
      const Stage before = game.state.stage;
      runFrame(game, platform);
      const std::string faults = checkInvariants(game, before, platform.next, 5);
      ASSERT_TRUE(faults.empty()) << "seed " << seed << ", frame " << frame << ": " << faults;
      if (game.state.stage == Stage::game) {
        ASSERT_EQ(platform.lastCount, game.state.virusTimer);
      }
    }
  }
}

}  // namespace
}  // namespace pelinvort

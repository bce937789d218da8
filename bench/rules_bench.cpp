// What the rules cost, without a window: a game frame, a move with its
// infection step as the board fills with viruses, the overlap query and
// the deal. Run: build/release/bench/rules_bench
#include <benchmark/benchmark.h>

#include "../tests/support/invariants.h"
#include "board/deal.h"
#include "board/infection.h"
#include "board/moves.h"
#include "shell/game_state.h"

namespace pelinvort {
namespace {

class NumberedPictures final : public PictureLoader {
 public:
  Picture load(std::string_view) override { return Picture{next_++}; }

 private:
  std::int32_t next_ = 0;
};

// A whole game-stage frame on a dealt board, no keys pressed.
void gameFrame(benchmark::State& state) {
  NumberedPictures pictures;
  SeededRandom random(42);
  Game game(pictures, random);
  game.state.stage = Stage::game;
  testing::QuietPlatform platform;
  for (auto _ : state) runFrame(game, platform);
}
BENCHMARK(gameFrame);

// A board of `viruses` viruses from the top-left on (column 16 and row 12
// included) and Blocks on the other cells, so every spread is refused and
// the board stays as it is however long the benchmark runs.
void crowd(Board& board, int viruses) {
  int placed = 0;
  for (int row = 0; row <= 12; ++row) {
    for (int col = 0; col <= 16; ++col) {
      if (placed < viruses) {
        board.makeVirusBlock(30 * col, 30 * row);
        ++placed;
      } else {
        board.makeBlock(30 * col, 30 * row);
      }
    }
  }
  // Stagger the timers as play would.
  int n = 0;
  for (VirusBlock& v : board.VirusBlockG.all()) v.timer = n++ % 4;
}

void moveWithInfection(benchmark::State& state) {
  NumberedPictures pictures;
  Board board(pictures);
  crowd(board, static_cast<int>(state.range(0)));
  bool right = true;
  for (auto _ : state) {
    movePlayer(board, right ? Move::right : Move::left);
    benchmark::DoNotOptimize(infectionStep(board));
    right = !right;
  }
  state.SetComplexityN(
      static_cast<benchmark::IterationCount>(board.VirusBlockG.size() + board.BlockG.size()));
  state.counters["viruses"] = static_cast<double>(board.VirusBlockG.size());
}
BENCHMARK(moveWithInfection)->Arg(0)->Arg(50)->Arg(100)->Arg(200)->Complexity(benchmark::oN);

// "What stands here" against a set of n members.
void overlapQuery(benchmark::State& state) {
  NumberedPictures pictures;
  Board board(pictures);
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) board.makeBlock(30 * (i % 64), 30 * (i / 64));
  const Tile probe(Picture{}, 300, 30);
  for (auto _ : state) benchmark::DoNotOptimize(board.BlockG.overlapping(probe).size());
  state.SetComplexityN(n);
}
BENCHMARK(overlapQuery)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void deal(benchmark::State& state) {
  NumberedPictures pictures;
  std::uint64_t seed = 0;
  for (auto _ : state) {
    Board board(pictures);
    SeededRandom random(++seed);
    buildWall(board, random, 0, 0, 16, 12);
    benchmark::DoNotOptimize(board.BlockG.size());
  }
}
BENCHMARK(deal);

}  // namespace
}  // namespace pelinvort

BENCHMARK_MAIN();

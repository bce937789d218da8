#include "shell/sdl/allocation_budget.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

namespace pelinvort {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// A block from SDL's allocator, freed at the end; null when refused.
struct Block {
  explicit Block(std::size_t size) : data(SDL_malloc(size)) {}
  ~Block() { SDL_free(data); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  void* data;
};

TEST(AllocationBudget, RefusesABlockPastItsSizeOrPastTheTotalAndSaysWhich) {
  {
    const AllocationBudget budget(8 * MiB, 12 * MiB);
    Block fits(8 * MiB);
    EXPECT_NE(fits.data, nullptr);
    EXPECT_EQ(budget.refused(), 0u);
    Block tooBig(8 * MiB + 1);
    EXPECT_EQ(tooBig.data, nullptr);
    EXPECT_EQ(budget.refused(), 8 * MiB + 1);
    EXPECT_TRUE(budget.refusedForItsSize());
  }
  const AllocationBudget budget(8 * MiB, 12 * MiB);
  Block first(6 * MiB);
  Block second(6 * MiB);  // exactly the total
  EXPECT_NE(second.data, nullptr);
  Block third(1 * MiB);
  EXPECT_EQ(third.data, nullptr);
  EXPECT_EQ(budget.refused(), 1 * MiB);
  EXPECT_FALSE(budget.refusedForItsSize());
}

TEST(AllocationBudget, CountsCallocAndReallocAndNeverRefusesASmallBlock) {
  const AllocationBudget budget(4 * MiB, 5 * MiB);
  EXPECT_EQ(SDL_calloc(5, MiB), nullptr);
  EXPECT_EQ(budget.refused(), 5 * MiB);  // the first refused is the one told
  void* grown = SDL_malloc(1 * MiB);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(SDL_realloc(grown, 6 * MiB), nullptr);  // and the old block stays
  void* regrown = SDL_realloc(grown, 4 * MiB);      // 5 MiB counted: the whole total
  ASSERT_NE(regrown, nullptr);
  EXPECT_EQ(SDL_malloc(AllocationBudget::SMALL_BYTES), nullptr);
  // Decoders take small blocks without a check: they pass, whatever the count.
  for (int i = 0; i < 200; ++i) {
    void* row = SDL_malloc(AllocationBudget::SMALL_BYTES - 1);
    EXPECT_NE(row, nullptr);
    SDL_free(row);
  }
  SDL_free(regrown);
}

TEST(AllocationBudget, BoundsOnlyItsOwnThreadAndOnlyWhileItLives) {
  {
    const AllocationBudget budget(1 * MiB, 1 * MiB);
    void* elsewhere = nullptr;
    std::thread other([&] { elsewhere = SDL_malloc(16 * MiB); });
    other.join();
    EXPECT_NE(elsewhere, nullptr);
    SDL_free(elsewhere);
    EXPECT_EQ(budget.refused(), 0u);
    Block here(16 * MiB);
    EXPECT_EQ(here.data, nullptr);
  }
  Block after(16 * MiB);
  EXPECT_NE(after.data, nullptr);
}

}  // namespace
}  // namespace pelinvort

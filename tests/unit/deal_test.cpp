/*
 * Checks how a wall is dealt: one draw from 0 to 10 per cell picks its tile, then five crystals
 * each draw a column from 0 to 15 and a row from 0 to 11 and clear the cell they land on. A
 * scripted source pins the order of the draws and the ranges asked for, while seeded sources check
 * what holds over many deals: how the cells are filled and how often each kind turns up.
 */
#include "board/deal.h"

#include <gtest/gtest.h>

#include <deque>

#include "fakes.h"

namespace pelinvort {
namespace {

using testing::FakePictures;
using testing::ScriptedRandom;
using testing::TestBoard;

TEST(BuildWall, DealsColumnsOuterRowsInnerThenFiveCrystals) {
  // 2 x 2 cells: (0,0)=10 stone, (0,30)=9 virus, (30,0)=8 block, (30,30)=0 block;
  // crystals at cells (1,0) twice, then (0,1), (15,11), (0,0).
  ScriptedRandom random{10, 9, 8, 0, 1, 0, 1, 0, 0, 1, 15, 11, 0, 0};
  TestBoard t({});
  buildWall(t.board, random, 0, 0, 2, 2);

  // (30, 0) holds two crystals and (30, 30) the player and a block, so both show as a star.
  EXPECT_EQ(t.picture(2, 2), (std::vector<std::string>{"C*", "C*"}));
  EXPECT_EQ(t.at(30, 0), "CC");
  EXPECT_EQ(t.at(30, 30), "PB");  // the player's cell gets its tile too
  EXPECT_EQ(t.at(450, 330), "C");
  EXPECT_TRUE(t.board.PhysBlockG.empty());   // cleared by the crystal at (0, 0)
  EXPECT_TRUE(t.board.VirusBlockG.empty());  // cleared by the crystal at (0, 30)
  ASSERT_EQ(t.board.CristallsG.size(), 5u);
  EXPECT_EQ(t.board.CristallsG[3].rect(), (Rect{450, 330}));  // joining order
  // Crystals draw over 16 by 12 cells although this wall is 2 by 2, which is how one lands at
  // (450, 330).
  const std::vector<std::pair<int, int>> ranges{{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 15},
                                                {0, 11}, {0, 15}, {0, 11}, {0, 15}, {0, 11},
                                                {0, 15}, {0, 11}, {0, 15}, {0, 11}};
  EXPECT_EQ(random.ranges, ranges);
}

TEST(BuildWall, EveryDealFillsTheWindowAndLeavesItsOutsideEmpty) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    SeededRandom random(seed);
    TestBoard t({});
    buildWall(t.board, random, 0, 0, 16, 12);
    std::size_t crystalCells = 0;
    for (int c = -1; c <= 16; ++c) {
      for (int r = -1; r <= 12; ++r) {
        std::string here = t.at(30 * c, 30 * r);
        if (here == ".") here.clear();
        // The player is not dealt, and its letter comes first because its set leads the drawing
        // order.
        if (!here.empty() && here.front() == 'P') here.erase(0, 1);
        const bool inside = c >= 0 && c < 16 && r >= 0 && r < 12;
        if (!inside) {
          ASSERT_TRUE(here.empty()) << "seed " << seed << " cell " << c << "," << r;
        } else if (here.find('C') != std::string::npos) {
          ASSERT_EQ(here, std::string(here.size(), 'C')) << "seed " << seed;
          ++crystalCells;
        } else {
          ASSERT_EQ(here.size(), 1u) << "seed " << seed << " cell " << c << "," << r;
        }
      }
    }
    EXPECT_GE(crystalCells, 1u);
    EXPECT_LE(crystalCells, 5u);
    EXPECT_EQ(t.board.CristallsG.size(), 5u);
    // Crystals can share a cell, so cells are counted here: with two crystals on one cell, 188
    // other tiles and 4 crystal cells give 192.
    EXPECT_EQ(t.board.BlockG.size() + t.board.PhysBlockG.size() + t.board.VirusBlockG.size() +
                  crystalCells,
              192u);
  }
}

TEST(BuildWall, KindsFollowElevenEvenOdds) {
  std::size_t blocks = 0, stones = 0, viruses = 0;
  for (std::uint64_t seed = 0; seed < 2000; ++seed) {
    SeededRandom random(seed);
    TestBoard t({});
    buildWall(t.board, random, 0, 0, 16, 12);
    // Crystals clear up to five tiles per board whatever their kind, which leaves the shares as
    // dealt.
    blocks += t.board.BlockG.size();
    stones += t.board.PhysBlockG.size();
    viruses += t.board.VirusBlockG.size();
  }
  const double all = static_cast<double>(blocks + stones + viruses);
  // About 375,000 cells: the shares sit well within half a point of 9/11 and 1/11.
  EXPECT_NEAR(blocks / all, 9.0 / 11, 0.005);
  EXPECT_NEAR(stones / all, 1.0 / 11, 0.005);
  EXPECT_NEAR(viruses / all, 1.0 / 11, 0.005);
}

}  // namespace
}  // namespace pelinvort

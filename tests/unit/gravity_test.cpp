#include "board/gravity.h"

#include <gtest/gtest.h>

#include "board/moves.h"
#include "fakes.h"

namespace pelinvort {
namespace {

using testing::TestBoard;

void ticks(TestBoard& t, int n) {
  for (int i = 0; i < n; ++i) gravityTick(t.board);
}

TEST(Gravity, FirstFallInTheEleventhTickThenEveryEleventh) {
  TestBoard t({"PS", "..", "..", "..", "BB"});
  ticks(t, 10);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 0);
  EXPECT_EQ(t.board.PhysBlockG[0].frames, 10);
  ticks(t, 1);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 30);
  EXPECT_EQ(t.board.PhysBlockG[0].frames, 0);
  ticks(t, 10);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 30);
  ticks(t, 1);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 60);
  ticks(t, 11 * 5);  // lands on the Block and stays
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 90);
}

TEST(Gravity, ThreeFreeCellsFallOnePerAttemptAndStopOnWhatIsBelow) {
  struct {
    const char* name;
    char below;  // at row 4, under a gap of rows 1 to 3
    int restsAt;
  } cases[] = {{"block", 'B', 90},  {"stone", 'S', 90},    {"player", 'P', 90},
               {"virus", 'V', 120}, {"crystal", 'C', 120}, {"last_row", '.', 330}};
  for (const auto& c : cases) {
    TestBoard t({"S", ".", ".", "."});
    t.put(c.below, 0, 120);
    if (c.below != '.') t.put('B', 0, 150);  // a floor under whatever is below
    PhysBlock& falling = t.board.PhysBlockG[0];
    for (int attempt = 1; attempt <= 3; ++attempt) {
      ticks(t, 11);
      EXPECT_EQ(falling.rect().y, 30 * attempt) << c.name;
    }
    ticks(t, 11 * 12);
    EXPECT_EQ(falling.rect().y, c.restsAt) << c.name;
  }
}

TEST(Gravity, LastRowHoldsAlsoOutsideTheWindow) {
  TestBoard t({});
  PhysBlock& inside = t.board.makePhysBlock(60, 330);
  PhysBlock& pushedOut = t.board.makePhysBlock(-60, 270);
  ticks(t, 11 * 4);
  EXPECT_EQ(inside.rect().y, 330);
  EXPECT_EQ(pushedOut.rect(), (Rect{-60, 330}));
}

TEST(Gravity, WaitsAboveThePlayerAndFallsAtTheNextAttemptAfterTheyStepAside) {
  TestBoard t({"S.", "P.", ".."});
  ticks(t, 22);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 0);
  movePlayer(t.board, Move::right);
  ticks(t, 10);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 0);
  ticks(t, 1);
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 30);
}

TEST(Gravity, StoneOnACrystalIsDrawnUnderItAndCanOnlyBePushedAway) {
  TestBoard t({"PS.", ".C.", ".BB"});
  ticks(t, 11);
  EXPECT_EQ(t.at(30, 30), "SC");
  ticks(t, 11);
  EXPECT_EQ(t.at(30, 30), "SC");  // the Block below holds it there
  // From above: refused. From the side: the stone is pushed and the crystal collected.
  t.board.PlayerG.moveTo(t.board.player(), 30, 0);
  movePlayer(t.board, Move::down);
  EXPECT_EQ(t.player(), (Rect{30, 0}));
  t.board.PlayerG.moveTo(t.board.player(), 0, 30);
  movePlayer(t.board, Move::right);
  EXPECT_EQ(t.player(), (Rect{30, 30}));
  EXPECT_EQ(t.at(60, 30), "S");
  EXPECT_TRUE(collect(t.board));
}

TEST(Gravity, AStackOverAGapFallsTogether) {
  // Joined top first, so the set's own order would visit the upper stone first.
  TestBoard t({"S", "S", "S", ".", ".", "B"});
  ticks(t, 11);
  EXPECT_EQ(t.picture(1, 6), (std::vector<std::string>{".", "S", "S", "S", ".", "B"}));
  ticks(t, 11);
  EXPECT_EQ(t.picture(1, 6), (std::vector<std::string>{".", ".", "S", "S", "S", "B"}));
  EXPECT_EQ(t.board.PhysBlockG[0].rect().y, 60);  // the set's order is unchanged
}

}  // namespace
}  // namespace pelinvort

/*
 * Checks the geometry of squares and the sets that answer which of their tiles lie on a given
 * tile's cell. Queries and removals must agree with the plain overlap test and keep joining order,
 * also after tiles have moved. A tile used to ask need not belong to the set.
 */
#include <gtest/gtest.h>

#include <random>

#include "fakes.h"

namespace pelinvort {
namespace {

using testing::TestBoard;

TEST(OverlapQuery, ListsTheTileItselfAndAnyOtherMemberOnItsCell) {
  TestBoard t({"S"});
  PhysBlock& first = t.board.PhysBlockG[0];
  ASSERT_EQ(t.board.PhysBlockG.overlapping(first).size(), 1u);
  EXPECT_EQ(t.board.PhysBlockG.overlapping(first)[0], &first);

  // `first` is used again below, so members must keep their address when another joins.
  PhysBlock& second = t.board.makePhysBlock(0, 0);
  const auto both = t.board.PhysBlockG.overlapping(first);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], &first);  // joining order
  EXPECT_EQ(both[1], &second);
}

TEST(OverlapQuery, NeighboursNeverOverlap) {
  // A tile at (30, 60) against the eight cells around it.
  const Rect centre{30, 60};
  for (int dx : {-30, 0, 30}) {
    for (int dy : {-30, 0, 30}) {
      const Rect other{30 + dx, 60 + dy};
      EXPECT_EQ(overlaps(centre, other), dx == 0 && dy == 0) << dx << "," << dy;
    }
  }
  // Only a shared area counts, not a shared edge.
  EXPECT_TRUE(overlaps(Rect{0, 0}, Rect{29, 29}));
  // Squares are 30 wide: one at 29 still shares the last unit with one at 0, one at 30 only
  // touches it.
  EXPECT_FALSE(overlaps(Rect{0, 0}, Rect{30, 0}));

  TestBoard t({"...", ".S.", "..."});
  for (int x : {0, 30, 60}) {
    for (int y : {0, 30, 60}) {
      const Tile probe(Picture{}, x, y);
      EXPECT_EQ(t.board.PhysBlockG.overlapping(probe).size(), (x == 30 && y == 30) ? 1u : 0u);
    }
  }
}

TEST(OverlapQuery, RemoveFlagTakesEveryListedMemberAndKeepsTheOthersInOrder) {
  TestBoard t({"CC", "C."});
  t.board.makeCristalli(30, 0);  // two on (30, 0)
  const Tile probe(Picture{}, 30, 0);
  // Both crystals on (30, 0) go in one call; the first and third to join remain, in that order.
  EXPECT_EQ(t.board.CristallsG.removeOverlapping(probe), 2u);
  EXPECT_TRUE(t.board.CristallsG.overlapping(probe).empty());
  ASSERT_EQ(t.board.CristallsG.size(), 2u);
  EXPECT_EQ(t.board.CristallsG[0].rect(), (Rect{0, 0}));
  EXPECT_EQ(t.board.CristallsG[1].rect(), (Rect{0, 30}));
  EXPECT_EQ(t.board.CristallsG.removeOverlapping(probe), 0u);
}

TEST(OverlapQuery, IndexAgreesWithTheGeometryAsTilesMoveFarOutOfView) {
  // The per-cell index must answer exactly as a scan of the squares would,
  // also where a stone has been pushed far beyond the window.
  std::mt19937 random(7);
  TestBoard t({});
  for (int i = 0; i < 40; ++i) t.board.makePhysBlock(30 * (i % 8), 30 * (i / 8));
  std::uniform_int_distribution<int> pick(0, 39);
  std::uniform_int_distribution<int> step(-1, 1);
  for (int round = 0; round < 4000; ++round) {
    PhysBlock& moved = t.board.PhysBlockG[static_cast<std::size_t>(pick(random))];
    // Each move is -90, 0 or 90 along each axis, so stones stay on the grid, meet on shared cells
    // and drift into negative coordinates too.
    t.board.PhysBlockG.moveBy(moved, 30 * step(random) * 3, 30 * step(random) * 3);
    const PhysBlock& asked = t.board.PhysBlockG[static_cast<std::size_t>(pick(random))];
    std::vector<PhysBlock*> scanned;
    for (PhysBlock& member : t.board.PhysBlockG.all()) {
      if (overlaps(member.rect(), asked.rect())) scanned.push_back(&member);
    }
    const auto indexed = t.board.PhysBlockG.overlapping(asked);
    // Comparing whole vectors checks the order as well as the members.
    ASSERT_EQ(std::vector<PhysBlock*>(indexed.begin(), indexed.end()), scanned)
        << "round " << round;
  }
}

TEST(Tile, EdgesFollowTheSquare) {
  Rect r{60, 90};
  EXPECT_EQ(r.left(), 60);
  EXPECT_EQ(r.top(), 90);
  EXPECT_EQ(r.bottom(), 120);
  r.setBottom(360);
  // The bottom is set by moving the square, not by stretching it: 360 - 30 = 330.
  EXPECT_EQ(r.y, 330);
  // A tile must start on the grid of 30, unlike a bare Rect, which takes any coordinates.
  EXPECT_THROW(Tile(Picture{}, 31, 0), std::invalid_argument);
}

}  // namespace
}  // namespace pelinvort

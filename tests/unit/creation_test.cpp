/*
 * Checks which cells of a board accept a new virus, what a new crystal removes from its cell, and
 * how tiles share their pictures. Boards are laid out from rows of text, one letter to a cell 30
 * units wide, and read back as letters in the sets' drawing order, so "PV" is the player with a
 * virus on the same cell. A refused virus shows in two ways, as a null result and as an unchanged
 * board.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace pelinvort {
namespace {

using testing::TestBoard;

struct VirusCase {
  const char* name;
  int x;
  int y;
  bool accepted;
};

void PrintTo(const VirusCase& c, std::ostream* out) {
  *out << c.name;
}

class VirusAcceptance : public ::testing::TestWithParam<VirusCase> {};

TEST_P(VirusAcceptance, JoinsOnlyInsideTheInclusiveBounds) {
  const VirusCase c = GetParam();
  TestBoard t({});
  t.board.PlayerG.moveTo(t.board.player(), 300, 300);
  VirusBlock* made = t.board.makeVirusBlock(c.x, c.y);
  EXPECT_EQ(made != nullptr, c.accepted);
  EXPECT_EQ(t.board.VirusBlockG.size(), c.accepted ? 1u : 0u);
  if (made != nullptr) {
    EXPECT_EQ(made->timer, 0);
  }
}

// Both limits, 480 and 360, are inclusive and lie one cell beyond the 16 by 12 cells that get
// painted, whose last column starts at 450 and last row at 330. The next steps, 510 and 390, are
// refused, as is -30.
INSTANTIATE_TEST_SUITE_P(Bounds, VirusAcceptance,
                         ::testing::Values(VirusCase{"right_edge", 480, 120, true},
                                           VirusCase{"bottom_edge", 90, 360, true},
                                           VirusCase{"origin", 0, 0, true},
                                           VirusCase{"corner_outside", 480, 360, true},
                                           VirusCase{"past_right", 510, 120, false},
                                           VirusCase{"past_bottom", 90, 390, false},
                                           VirusCase{"left", -30, 0, false},
                                           VirusCase{"above", 0, -30, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirusAcceptance, RefusedOnAnyOccupiedCellButNotOnThePlayer) {
  struct {
    const char* board;
    bool accepted;
    const char* after;
  } cases[] = {{"B", false, "B"}, {"S", false, "S"}, {"C", false, "C"},
               {"V", false, "V"}, {".", true, "V"},  {"P", true, "PV"}};
  for (const auto& c : cases) {
    TestBoard t({c.board});
    EXPECT_EQ(t.board.makeVirusBlock(0, 0) != nullptr, c.accepted) << c.board;
    // A second tile on the cell would add a letter, so "V" rather than "VV" shows that the refusal
    // left the board alone.
    EXPECT_EQ(t.at(0, 0), c.after) << c.board;
  }
}

TEST(Cristalli, ClearsBlockVirusAndStoneButLeavesPlayerAndCrystals) {
  TestBoard t({"BVSC"});
  t.board.makeBlock(90, 0);  // shares the crystal's cell
  t.board.makePhysBlock(0, 0);
  t.board.PlayerG.moveTo(t.board.player(), 0, 0);
  for (int x : {0, 30, 60, 90}) t.board.makeCristalli(x, 0);
  EXPECT_EQ(t.at(0, 0), "PC");
  EXPECT_EQ(t.at(30, 0), "C");
  EXPECT_EQ(t.at(60, 0), "C");
  EXPECT_EQ(t.at(90, 0), "CC");
  EXPECT_TRUE(t.board.BlockG.empty());
  EXPECT_TRUE(t.board.PhysBlockG.empty());
  EXPECT_TRUE(t.board.VirusBlockG.empty());
}

TEST(Pictures, ReadOncePerFileThePlayersFirstAndSharedByEveryTile) {
  TestBoard t({"BB", "SV", "CC"});
  EXPECT_EQ(t.pictures.read,
            (std::vector<std::string>{"player.jpg", "Alien2_0.png", "texturakamnya.jpg",
                                      "Alien3_0.png", "8.png"}));
  EXPECT_EQ(t.board.player().rect(), (Rect{30, 30}));
  // The fake loader hands out a new id at each read, so equal images mean one shared read.
  EXPECT_EQ(t.board.BlockG[0].image(), t.board.BlockG[1].image());
  EXPECT_EQ(t.board.CristallsG[0].image(), t.board.pictures().crystal);
  EXPECT_EQ(t.board.PhysBlockG[0].frames, 0);
}

}  // namespace
}  // namespace pelinvort

#include "board/infection.h"

#include <gtest/gtest.h>

#include "board/moves.h"
#include "fakes.h"

namespace pelinvort {
namespace {

using testing::TestBoard;

// Runs `n` infection steps; true if any of them caught the player.
bool steps(TestBoard& t, int n) {
  bool caught = false;
  for (int i = 0; i < n; ++i) caught = infectionStep(t.board) || caught;
  return caught;
}

TEST(Infection, FillsFourFreeNeighboursAtTheFifthStepAndEveryFourthAfter) {
  TestBoard t({"P....", ".....", "..V..", ".....", "....."});
  steps(t, 4);
  EXPECT_EQ(t.board.VirusBlockG.size(), 1u);
  EXPECT_EQ(t.board.VirusBlockG[0].timer, 4);
  steps(t, 1);
  EXPECT_EQ(t.picture(5, 5),
            (std::vector<std::string>{"P....", "..V..", ".VVV.", "..V..", "....."}));
  EXPECT_EQ(t.board.VirusBlockG[0].timer, 1);
  // Left, right, up, down, in joining order.
  EXPECT_EQ(t.board.VirusBlockG[1].rect(), (Rect{30, 60}));
  EXPECT_EQ(t.board.VirusBlockG[2].rect(), (Rect{90, 60}));
  EXPECT_EQ(t.board.VirusBlockG[3].rect(), (Rect{60, 30}));
  EXPECT_EQ(t.board.VirusBlockG[4].rect(), (Rect{60, 90}));
  // Newborns waited: their first step came after the one that made them.
  EXPECT_EQ(t.board.VirusBlockG[1].timer, 0);
  steps(t, 4);  // the 9th: spreads again, into cells already taken
  EXPECT_EQ(t.board.VirusBlockG.size(), 5u);
  EXPECT_EQ(t.board.VirusBlockG[0].timer, 1);
  EXPECT_EQ(t.board.VirusBlockG[1].timer, 4);
}

TEST(Infection, WalledInByBlocksMakesNothingButStillResetsUntilDugOut) {
  TestBoard t({".B.", "BVB", ".B.", "P.."});
  steps(t, 5);
  EXPECT_EQ(t.board.VirusBlockG.size(), 1u);
  EXPECT_EQ(t.board.VirusBlockG[0].timer, 1);
  steps(t, 4);
  EXPECT_EQ(t.board.VirusBlockG[0].timer, 1);
  EXPECT_EQ(t.board.VirusBlockG.size(), 1u);
  t.board.PlayerG.moveTo(t.board.player(), 60, 30);
  dig(t.board);
  t.board.PlayerG.moveTo(t.board.player(), 300, 300);
  steps(t, 4);
  EXPECT_EQ(t.at(60, 30), "V");
  EXPECT_EQ(t.board.VirusBlockG.size(), 2u);
}

TEST(Infection, SpreadsIntoColumn16ButNeverBeyond) {
  TestBoard t({});
  t.board.PlayerG.moveTo(t.board.player(), 0, 0);
  t.board.makeVirusBlock(450, 360);  // bottom-right corner, below the window
  steps(t, 5);
  EXPECT_EQ(t.at(420, 360), "V");
  EXPECT_EQ(t.at(480, 360), "V");
  EXPECT_EQ(t.at(450, 330), "V");
  EXPECT_EQ(t.at(450, 390), ".");
  steps(t, 5);  // (480, 360)'s fifth step
  EXPECT_EQ(t.at(510, 360), ".");
  EXPECT_EQ(t.at(480, 330), "V");
}

TEST(Infection, TwoVirusesFillingOneCellLeaveOne) {
  TestBoard t({"V.V"});
  steps(t, 5);
  EXPECT_EQ(t.at(30, 0), "V");
  EXPECT_EQ(t.board.VirusBlockG.size(), 6u);  // two, and two new each
}

TEST(Infection, CatchesOnlyAPlayerLeftOnAVirusAfterTheMove) {
  struct {
    const char* name;
    std::vector<std::string_view> board;
    Move move;
    bool caught;
  } cases[] = {
      {"steps_onto_existing_virus", {"PV"}, Move::right, true},
      {"steps_off_a_virus", {"*."}, Move::right, false},
      {"refused_move_keeps_it_there", {"S", "*"}, Move::up, true},
      {"refused_push_keeps_it_there", {"*SB"}, Move::right, true},
  };
  for (const auto& c : cases) {
    TestBoard t({});
    for (std::size_t r = 0; r < c.board.size(); ++r) {
      for (std::size_t col = 0; col < c.board[r].size(); ++col) {
        const int x = CELL * static_cast<int>(col);
        const int y = CELL * static_cast<int>(r);
        const char here = c.board[r][col];
        if (here == '*') {  // the player on a virus
          t.put('V', x, y);
          t.put('P', x, y);
        } else {
          t.put(here, x, y);
        }
      }
    }
    movePlayer(t.board, c.move);
    EXPECT_EQ(infectionStep(t.board), c.caught) << c.name;
  }
}

TEST(Infection, ANewbornOnThePlayersCellCatchesOnlyAtItsOwnFirstStep) {
  // The player stands beside a virus; its fifth step makes a virus under the player.
  TestBoard t({"SS", "VP", "SS"});
  EXPECT_FALSE(steps(t, 5));
  EXPECT_EQ(t.at(30, 30), "PV");
  // A refused move (up, into a stone) leaves the player there: caught.
  movePlayer(t.board, Move::up);
  EXPECT_TRUE(infectionStep(t.board));

  TestBoard away({"SS.", "VP.", "SS."});
  steps(away, 5);
  movePlayer(away.board, Move::right);  // off the newborn
  EXPECT_FALSE(infectionStep(away.board));
}

}  // namespace
}  // namespace pelinvort

/*
 * Plays key moves on small drawn boards and compares the tiles and the player's square afterwards.
 * The table cases share one body, which lays out a drawing, runs the moves in order and reads the
 * board back as a drawing. The later tests work on coordinates, for what happens past the window's
 * edges. Moving, bounding, digging and collecting are separate calls on the same board, so each
 * test makes just the calls it is about, and a player may stand on a block or crystal, or outside
 * the window, until the matching call is made.
 */
#include "board/moves.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes.h"

namespace pelinvort {
namespace {

using testing::TestBoard;

struct MoveCase {
  const char* name;
  std::vector<std::string_view> before;
  std::vector<Move> moves;
  std::vector<std::string> after;  // '*' where several tiles share a cell
  Rect player;
  // For what the drawing can't tell: which tiles share a '*', or where a stone beyond the drawn
  // columns went. Left empty, it is skipped.
  std::function<void(TestBoard&)> check = {};
};

// GoogleTest finds this by its name and argument type, and then prints a failing case by its name
// instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.name;
}

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, MovePushOrRefuse) {
  const MoveCase& c = GetParam();
  TestBoard t({});
  for (std::size_t r = 0; r < c.before.size(); ++r) {
    for (std::size_t col = 0; col < c.before[r].size(); ++col) {
      // Column and row become coordinates in steps of CELL: the 'P' in {".S.", ".P."} goes to (30,
      // 30).
      t.put(c.before[r][col], CELL * static_cast<int>(col), CELL * static_cast<int>(r));
    }
  }
  for (Move m : c.moves) movePlayer(t.board, m);
  // The expected drawing sets how much of the board is read, so it needs at least one row, and a
  // tile outside it goes unnoticed unless `check` looks there.
  const int cols = static_cast<int>(c.after.front().size());
  EXPECT_EQ(t.picture(cols, static_cast<int>(c.after.size())), c.after);
  EXPECT_EQ(t.player(), c.player);
  if (c.check) c.check(t);
}

// A stone moves only if the cell behind it holds neither a block nor another stone; a virus or
// crystal there lets it in. In no_pushing_of_a_row the first move takes the stone from 30 to 60,
// and the second is refused by the stone at 90.
INSTANTIATE_TEST_SUITE_P(
    Table, Moves,
    ::testing::Values(
        MoveCase{"up_into_stone_refused", {".S.", ".P."}, {Move::up}, {".S.", ".P."}, {30, 30}},
        MoveCase{"down_into_stone_refused", {".P.", ".S."}, {Move::down}, {".P.", ".S."}, {30, 0}},
        MoveCase{"up_and_down_elsewhere",
                 {"...", ".P.", "..."},
                 {Move::up, Move::down, Move::down},
                 {"...", "...", ".P."},
                 {30, 60}},
        MoveCase{"right_pushes_into_empty", {"PS.."}, {Move::right}, {".PS."}, {30, 0}},
        MoveCase{"left_pushes_into_empty", {"..SP"}, {Move::left}, {".SP."}, {60, 0}},
        MoveCase{"push_onto_virus",
                 {"PSV"},
                 {Move::right},
                 {".P*"},
                 {30, 0},
                 [](TestBoard& t) { EXPECT_EQ(t.at(60, 0), "SV"); }},
        MoveCase{"push_onto_crystal",
                 {"PSC"},
                 {Move::right},
                 {".P*"},
                 {30, 0},
                 [](TestBoard& t) { EXPECT_EQ(t.at(60, 0), "SC"); }},
        MoveCase{"push_refused_by_block", {"PSB"}, {Move::right}, {"PSB"}, {0, 0}},
        MoveCase{"push_refused_by_stone", {"PSS"}, {Move::right}, {"PSS"}, {0, 0}},
        MoveCase{"left_push_refused_by_block", {"BSP"}, {Move::left}, {"BSP"}, {60, 0}},
        MoveCase{"no_pushing_of_a_row", {"PS.S."}, {Move::right, Move::right}, {".PSS."}, {30, 0}},
        MoveCase{"walks_into_block_virus_crystal",
                 {"PBVC"},
                 {Move::right, Move::right, Move::right},
                 {".BV*"},
                 {90, 0}},
        MoveCase{"push_out_of_window_right",
                 {"...............PS"},
                 {Move::right},
                 {"................P"},
                 {480, 0},
                 [](TestBoard& t) { EXPECT_EQ(t.at(510, 0), "S"); }},
        MoveCase{"push_out_of_window_left_and_on",
                 {"SP"},
                 {Move::left, Move::left, Move::left},
                 {".."},
                 {-60, 0},
                 [](TestBoard& t) {
                   // Three moves left take the player from 30 to -60 with the stone one cell
                   // ahead, from 0 to -90.
                   EXPECT_EQ(t.board.PhysBlockG[0].rect(), (Rect{-90, 0}));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Moves, StonePushedOutOfViewIsPushedOnFromMinus30ToMinus60) {
  TestBoard t({"P"});
  t.board.makePhysBlock(-30, 0);
  movePlayer(t.board, Move::left);
  EXPECT_EQ(t.player(), (Rect{-30, 0}));
  EXPECT_EQ(t.board.PhysBlockG[0].rect(), (Rect{-60, 0}));
  holdInBounds(t.board);
  EXPECT_EQ(t.player(), (Rect{0, 0}));
}

// The first four cases step over an edge and are brought back, as from 0 to -30 to 0; the last two
// land exactly on the limit and must stay there.
TEST(Bounds, HoldThePlayerWithinZeroTo480And360) {
  struct {
    Rect from;
    Move move;
    Rect held;
  } cases[] = {
      {{0, 90}, Move::left, {0, 90}},      {{90, 0}, Move::up, {90, 0}},
      {{480, 90}, Move::right, {480, 90}}, {{90, 360}, Move::down, {90, 360}},
      {{450, 90}, Move::right, {480, 90}}, {{90, 330}, Move::down, {90, 360}},
  };
  for (const auto& c : cases) {
    TestBoard t({});
    t.board.PlayerG.moveTo(t.board.player(), c.from.x, c.from.y);
    movePlayer(t.board, c.move);
    holdInBounds(t.board);
    EXPECT_EQ(t.player(), c.held) << c.from.x << "," << c.from.y;
  }
  // Held once per frame, after every move of the batch.
  TestBoard t({"P"});
  for (int i = 0; i < 3; ++i) movePlayer(t.board, Move::left);
  // A move by itself knows no bounds: three steps of 30 from 0 end at -90.
  EXPECT_EQ(t.player(), (Rect{-90, 0}));
  holdInBounds(t.board);
  EXPECT_EQ(t.player(), (Rect{0, 0}));
}

TEST(DigAndCollect, DigsFromEveryDirectionAndScoresOnePointPerCell) {
  for (Move m : {Move::right, Move::left, Move::up, Move::down}) {
    TestBoard t({"BBB", "BPB", "BBB"});
    movePlayer(t.board, m);
    dig(t.board);
    // Eight blocks surround the player, and only the one stepped onto goes.
    EXPECT_EQ(t.board.BlockG.size(), 7u);
    EXPECT_EQ(t.at(t.player().x, t.player().y), "P");
  }
  TestBoard t({"PC"});
  t.board.makeCristalli(30, 0);
  // The player is still at (0, 0), beside the crystals, and being a neighbour is not enough.
  EXPECT_FALSE(collect(t.board));
  movePlayer(t.board, Move::right);
  EXPECT_TRUE(collect(t.board));  // both crystals, one point
  EXPECT_TRUE(t.board.CristallsG.empty());
  EXPECT_FALSE(collect(t.board));
}

}  // namespace
}  // namespace pelinvort

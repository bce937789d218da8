/*
 * Runs whole frames of the game against a platform that logs its calls as lines of text, then
 * compares those lines and the game's state with what the frame should have done. A test lays out
 * a few cells, sends a space to leave the menu, and feeds one batch of events per frame. The first
 * game frame paints the full board; later ones paint just the cells that changed, so layouts are
 * made before the game starts and a later "cell" line means a change. Stage, score and move count
 * carry over from frame to frame within a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "fakes.h"
#include "shell/game_state.h"

namespace pelinvort {
namespace {

using testing::cellAt;
using testing::clearCell;
using testing::FakePictures;
using testing::keyDown;
using testing::place;
using testing::quit;
using testing::RecordingPlatform;
using testing::ScriptedRandom;

// A game dealt all Blocks, with its five crystals stacked out of the way at
// (450, 330), and the player's start cell emptied: each test then lays out
// the few cells it needs.
struct TestGame {
  // The deal puts a Block under the player, which the first game frame would dig; emptying the
  // cell keeps that out of the other tests.
  TestGame() { clearCell(game.board, 30, 30); }

  // Gives 202 draws: 192 zeros, each dealing a Block, then the pair 15 and 11 five times, which
  // puts a crystal at (15 * 30, 11 * 30) = (450, 330). It is static because a member initialiser
  // calls it while the object is still being built.
  static std::deque<int> deal() {
    std::deque<int> draws(16 * 12, 0);
    for (int i = 0; i < 5; ++i) {
      draws.push_back(15);
      draws.push_back(11);
    }
    return draws;
  }

  // Runs one frame with the given batch and returns what it drew.
  std::vector<std::string> frame(std::vector<Event> batch = {}) {
    // Only the log starts afresh; the platform's trace of move counts keeps growing over the
    // frames of a test.
    platform.log.clear();
    platform.next = std::move(batch);
    runFrame(game, platform);
    return platform.log;
  }
  // Matches a whole line, so a cell must hold exactly the listed pictures and nothing more.
  bool drew(std::string_view line) const {
    return std::ranges::find(platform.log, line) != platform.log.end();
  }
  // The frame that takes the space is already the first game frame, so tests that count frames
  // start from 1 here.
  void startGame() { frame({keyDown(Key::space)}); }
  // The cells the last frame painted, sorted.
  std::vector<std::string> painted() const {
    std::vector<std::string> out;
    for (const auto& line : platform.log) {
      if (line.starts_with("cell ")) out.push_back(line);
    }
    // The order is that of text, not of numbers: "cell 300,120" sorts before "cell 300,90".
    // Expected lists must be written the same way.
    std::ranges::sort(out);
    return out;
  }
  // Adds to what the cell already holds, which is how the tests stack tiles; a virus is refused on
  // a cell occupied by another tile.
  void put(char c, int x, int y) { place(game.board, c, x, y); }
  // Puts a tile on a cell emptied first.
  void lay(char c, int x, int y) {
    // The player survives this emptying, so a tile can be laid under it. With '.' nothing is
    // placed afterwards and the cell stays empty.
    clearCell(game.board, x, y);
    place(game.board, c, x, y);
  }

  // Members are built in the order they are declared, so the loader and the draws must stand
  // before the game that is constructed from them.
  FakePictures pictures;
  ScriptedRandom random{deal()};
  Game game{pictures, random};
  RecordingPlatform platform;
};

const std::string TITLE = "text \"Pelinvort\" 50 255,255,255 at 130,100";
const std::string PROMPT_BLACK = "text \"press space to start\" 45 0,0,0 at 60,210";
const std::string PROMPT_GREY = "text \"press space to start\" 45 254,254,254 at 60,210";
const std::string WIN = "text \"You win!\" 50 255,255,255 at 150,100";
const std::string INFECTION = "text \"Now you are an INFECTION\" 43 255,0,0 at 20,100";
const std::string BURN = "text \"YOU MUST BURN\" 43 255,0,0 at 110,220";

TEST(StartUp, MakesThePlayerFirstThenDealsAndWaitsInTheMenu) {
  FakePictures pictures;
  SeededRandom random(1);
  Game game(pictures, random);
  EXPECT_EQ(pictures.read.front(), "player.jpg");
  // Equal addresses show that the game refers to the board's own player and does not keep a copy
  // that could drift from it.
  EXPECT_EQ(&game.player, &game.board.player());
  EXPECT_EQ(game.player.rect(), (Rect{30, 30}));
  // The deal put a tile on the player's cell as well.
  EXPECT_GE(cellAt(game.board, 30, 30).size(), 2u);
  EXPECT_TRUE(game.state.running);
  EXPECT_EQ(game.state.stage, Stage::menu);
  EXPECT_EQ(game.state.score, 0);
  EXPECT_EQ(game.state.virusTimer, 0);
  EXPECT_EQ(game.state.timer, 0.0);
  EXPECT_EQ(game.state.colourvalue, 0);
}

TEST(Frame, MenuFrameInOrder) {
  TestGame t;
  EXPECT_EQ(t.frame(), (std::vector<std::string>{"clear 0,0,0", "events", TITLE, PROMPT_BLACK,
                                                 "present", "wait"}));
  // One menu frame adds 0.02 to the blink timer.
  EXPECT_DOUBLE_EQ(t.game.state.timer, 0.02);
}

TEST(Frame, FirstGameFrameWritesTheCountThenPaintsEveryCellThenShowsBoardAndScore) {
  TestGame t;
  t.lay('V', 90, 60);
  t.put('S', 90, 60);  // a stone on a virus
  t.lay('C', 150, 60);
  t.put('C', 150, 60);  // two crystals
  t.lay('C', 210, 60);
  t.put('S', 210, 60);  // a stone on a crystal
  const auto log = t.frame({keyDown(Key::space)});
  // Three lines come before the cells and four after them; with fewer than seven in all, the range
  // cut out below would run backwards.
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[0], "clear 0,0,0");
  EXPECT_EQ(log[1], "events");
  EXPECT_EQ(log[2], "trace 0");
  // Every visible cell once, whole, in the sets' order within it.
  const std::vector<std::string> cells(log.begin() + 3, log.end() - 4);
  ASSERT_EQ(cells.size(), 16u * 12u);
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) {
      // Cells come row by row from the top left, so row 2, column 3 is entry 2 * 16 + 3 = 35.
      const std::string& line = cells[static_cast<std::size_t>(row * 16 + col)];
      ASSERT_TRUE(line.starts_with("cell " + std::to_string(30 * col) + "," +
                                   std::to_string(30 * row) + ":"))
          << line;
    }
  }
  EXPECT_TRUE(t.drew("cell 0,0: 1"));
  EXPECT_TRUE(t.drew("cell 30,30: 0"));  // the player, its start cell emptied
  // Picture ids follow the order of loading: 0 player, 1 Block, 2 stone, 3 virus, 4 crystal. The
  // stone was added after the virus yet is listed beneath it, because the sets' order decides and
  // not the order of joining.
  EXPECT_TRUE(t.drew("cell 90,60: 2 3"));
  EXPECT_TRUE(t.drew("cell 150,60: 4 4"));
  EXPECT_TRUE(t.drew("cell 210,60: 2 4"));
  EXPECT_TRUE(t.drew("cell 450,330: 4 4 4 4 4"));  // where the deal stacked the crystals
  EXPECT_EQ(log[log.size() - 4], "board");
  EXPECT_EQ(log[log.size() - 3], "text \"score: 0\" 20 0,0,240 at 320,90");
  EXPECT_EQ(log[log.size() - 2], "present");
  EXPECT_EQ(log.back(), "wait");

  // Nothing changed: the kept picture is shown as it is.
  EXPECT_EQ(t.frame(), (std::vector<std::string>{"clear 0,0,0", "events", "trace 0", "board",
                                                 "text \"score: 0\" 20 0,0,240 at 320,90",
                                                 "present", "wait"}));
}

TEST(Frame, GravityComesBeforeTheBoardIsPainted) {
  TestGame t;
  t.lay('S', 300, 90);
  clearCell(t.game.board, 300, 120);
  t.startGame();
  // The space frame was game frame 1, so these nine are frames 2 to 10, in which the stone must
  // still hang at (300, 90).
  for (int i = 0; i < 9; ++i) {
    t.frame();
    ASSERT_EQ(t.platform.count("cell "), 0u);
  }
  t.frame();  // the 11th game frame: painted where it fell to
  EXPECT_EQ(t.painted(), (std::vector<std::string>{"cell 300,120: 2", "cell 300,90:"}));
}

// A frame paints again exactly the visible cells that look different.
TEST(Frame, PaintsOnlyTheVisibleCellsWhoseTilesChanged) {
  struct Lay {
    char tile;
    int x;
    int y;
  };
  struct Case {
    const char* what;
    std::vector<Lay> lays;  // on emptied cells
    // Cases that need gravity use 11, the first game frame in which a stone falls; the others use
    // 2, well before it.
    int gameFrame;          // the frame of the key, the first game frame being 1
    // Key::other stands for no move, for cases where gravity alone is at work.
    Key key;
    std::vector<std::string> painted;
  };
  const std::vector<Case> cases = {
      {"a move", {{'.', 60, 30}}, 2, Key::d, {"cell 30,30:", "cell 60,30: 0"}},
      {"a dig", {{'B', 60, 30}}, 2, Key::d, {"cell 30,30:", "cell 60,30: 0"}},
      {"a refused move", {{'S', 30, 0}}, 2, Key::w, {}},
      {"a refused push", {{'S', 60, 30}, {'B', 90, 30}}, 2, Key::d, {}},
      {"a refused fall onto the player", {{'S', 30, 0}}, 11, Key::other, {}},
      // The stone passes through (90, 30), which looks as it did before.
      {"a push and a fall in one frame",
       {{'S', 60, 30}, {'.', 90, 30}, {'.', 90, 60}},
       11,
       Key::d,
       {"cell 30,30:", "cell 60,30: 0", "cell 90,60: 2"}},
      {"the player out of view at x = 480", {{'P', 450, 30}}, 2, Key::d, {"cell 450,30:"}},
      {"the player out of view at y = 360", {{'P', 30, 330}}, 2, Key::s, {"cell 30,330:"}},
      {"a stone pushed out of view at x = 480",
       {{'P', 420, 30}, {'S', 450, 30}},
       2,
       Key::d,
       {"cell 420,30:", "cell 450,30: 0"}},
      {"a stone pushed out of view at x < 0",
       {{'S', 0, 30}},
       2,
       Key::a,
       {"cell 0,30: 0", "cell 30,30:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame t;
    // Laid before the game starts, so the full first paint already shows these tiles and they do
    // not count as changes later.
    for (const Lay& lay : c.lays) t.lay(lay.tile, lay.x, lay.y);
    t.startGame();
    // The space frame is number 1. A case with gameFrame 2 skips this loop, and one with 11 runs
    // nine idle frames, none of which may paint a cell.
    for (int frame = 2; frame < c.gameFrame; ++frame) {
      t.frame();
      ASSERT_EQ(t.platform.count("cell "), 0u) << "game frame " << frame;
    }
    t.frame({keyDown(c.key)});
    EXPECT_EQ(t.painted(), c.painted);
    // The kept board is shown even when no cell of it had to be painted.
    EXPECT_TRUE(t.drew("board"));
  }
}

TEST(Frame, ANewVirusIsPaintedInTheFrameOfItsSpread) {
  TestGame t;
  t.lay('S', 30, 0);  // W is refused: an infection step that changes nothing
  t.lay('V', 90, 90);
  // The virus has Blocks on its other three sides, which refuse a new virus, so this is the one
  // neighbour it can spread to.
  t.lay('.', 120, 90);
  t.startGame();
  for (int step = 1; step <= 4; ++step) {
    // A refused move still counts as an infection step, which lets the test advance the virus
    // while the player and the rest of the board stand still.
    t.frame({keyDown(Key::w)});
    ASSERT_EQ(t.platform.count("cell "), 0u) << "step " << step;
  }
  t.frame({keyDown(Key::w)});  // the 5th step spreads into (120, 90) alone
  EXPECT_EQ(t.painted(), std::vector<std::string>{"cell 120,90: 3"});
}

TEST(Frame, SpaceFromTheEndScreensShowsTheKeptBoardAgain) {
  const std::string score0 = "text \"score: 0\" 20 0,0,240 at 320,90";
  TestGame lost;
  lost.lay('V', 60, 30);
  lost.startGame();
  lost.frame({keyDown(Key::d)});
  lost.frame();
  // No "cell" line appears: the end screen left the kept picture valid, and the move count resumes
  // at 1. The player still stands on the virus, but without a new step the game is not lost again.
  EXPECT_EQ(lost.frame({keyDown(Key::space)}),
            (std::vector<std::string>{"clear 0,0,0", "events", "trace 1", "board", score0,
                                      "present", "wait"}));

  TestGame won;
  won.game.state.score = 2;
  won.lay('C', 60, 30);
  won.startGame();
  won.frame({keyDown(Key::d)});
  won.frame();
  // The score is still 3, so the resumed game frame ends in a win once more and the text goes over
  // the board.
  EXPECT_EQ(
      won.frame({keyDown(Key::space)}),
      (std::vector<std::string>{"clear 0,0,0", "events", "trace 1", "board",
                                "text \"score: 3\" 20 0,0,240 at 320,90", WIN, "present", "wait"}));
}

TEST(Frame, ALostBoardPictureIsPaintedAgainWhole) {
  TestGame t;
  t.startGame();
  t.frame();
  EXPECT_EQ(t.platform.count("cell "), 0u);
  // The fake reports the loss once and then resets the flag, so exactly one frame paints all 192
  // cells again.
  t.platform.lose = true;
  t.frame();
  EXPECT_EQ(t.platform.count("cell "), 16u * 12u);
  t.frame();
  EXPECT_EQ(t.platform.count("cell "), 0u);
}

TEST(Frame, SpaceInTheMenuShowsTheBoardInThatFrame) {
  TestGame t;
  const auto log = t.frame({keyDown(Key::space)});
  EXPECT_EQ(t.game.state.stage, Stage::game);
  EXPECT_FALSE(t.drew(TITLE));
  EXPECT_TRUE(t.drew("cell 30,30: 0"));
  EXPECT_TRUE(t.drew("board"));
  EXPECT_EQ(t.platform.trace, std::vector<int>{0});
  EXPECT_DOUBLE_EQ(t.game.state.timer, 0.0);  // no menu frame, no blink
}

// The D is read while the menu is still up, yet it counts, because the space behind it in the same
// batch has changed the stage by the time moves are made.
TEST(Frame, MoveBeforeSpaceInOneMenuBatchIsMadeInThatFrame) {
  TestGame t;
  t.frame({keyDown(Key::d), keyDown(Key::space)});
  EXPECT_EQ(t.game.player.rect(), (Rect{60, 30}));
  EXPECT_EQ(t.platform.trace, std::vector<int>{1});
}

TEST(Frame, MoveKeysOutsideTheGameStageDoNothing) {
  TestGame t;
  t.frame({keyDown(Key::d), keyDown(Key::s)});
  EXPECT_EQ(t.game.player.rect(), (Rect{30, 30}));
  EXPECT_EQ(t.game.state.virusTimer, 0);
  EXPECT_TRUE(t.platform.trace.empty());
}

TEST(Frame, EveryMoveKeyCountsRefusedOrNotAndOtherEventsDoNot) {
  TestGame t;
  t.lay('S', 30, 0);  // W is refused
  t.startGame();
  t.frame({keyDown(Key::w),
           keyDown(Key::other),
           {Event::Type::other, Key::d},
           keyDown(Key::s),
           keyDown(Key::space)});
  // W and S make 2. The unknown key, the event that is no key press although it carries Key::d,
  // and the space add nothing.
  EXPECT_EQ(t.platform.trace, (std::vector<int>{0, 2}));
  EXPECT_EQ(t.game.player.rect(), (Rect{30, 60}));
  t.frame();
  t.frame();
  EXPECT_EQ(t.platform.trace, (std::vector<int>{0, 2, 2, 2}));  // a line every game frame
}

TEST(Frame, QuitCompletesTheFrameWithItsMoves) {
  TestGame t;
  t.startGame();
  // The quit comes first in the batch, so the D behind it shows that the rest of the batch and of
  // the frame are still carried out.
  const auto log = t.frame({quit(), keyDown(Key::d)});
  EXPECT_FALSE(t.game.state.running);
  EXPECT_EQ(t.game.player.rect(), (Rect{60, 30}));
  EXPECT_EQ(t.platform.trace.back(), 1);
  EXPECT_EQ(log.back(), "wait");
  EXPECT_EQ(log[log.size() - 2], "present");
}

TEST(Frame, PromptBlinksBlackThenGreyEveryFiftyMenuFrames) {
  TestGame t;
  for (int frame = 1; frame <= 201; ++frame) {
    t.frame();
    // Frames 1 to 50 give 0 and are black, 51 to 100 give 1 and are grey, and 201 gives 4 and is
    // black again. Subtracting 1 makes the change fall after the fiftieth frame.
    const bool grey = ((frame - 1) / 50) % 2 == 1;
    ASSERT_TRUE(t.drew(grey ? PROMPT_GREY : PROMPT_BLACK)) << "menu frame " << frame;
    ASSERT_TRUE(t.drew(TITLE));
  }
}

TEST(Frame, BlinkStandsStillOutsideTheMenu) {
  TestGame t;
  for (int i = 0; i < 30; ++i) t.frame();
  t.startGame();
  // Had these frames counted, the total would have passed 50 and the prompt's colour would have
  // changed.
  for (int i = 0; i < 40; ++i) t.frame();
  EXPECT_DOUBLE_EQ(t.game.state.timer, 30 * 0.02);
  EXPECT_EQ(t.game.state.colourvalue, 0);
}

TEST(Frame, ScoreTextShowsAPointFromTheNextFrameOn) {
  TestGame t;
  t.lay('C', 60, 30);
  t.startGame();
  t.frame({keyDown(Key::d)});
  EXPECT_EQ(t.game.state.score, 1);
  // The text still shows the score from before this frame's crystal, although the state already
  // holds 1.
  EXPECT_TRUE(t.drew("text \"score: 0\" 20 0,0,240 at 320,90"));
  t.frame();
  EXPECT_TRUE(t.drew("text \"score: 1\" 20 0,0,240 at 320,90"));
}

TEST(Frame, TheStartCellsDealtTileMeetsThePlayerInTheFirstGameFrame) {
  TestGame dug;
  dug.lay('B', 30, 30);
  dug.startGame();
  // No move key was pressed: the first game frame by itself lets the player act on the tile
  // beneath it.
  EXPECT_EQ(cellAt(dug.game.board, 30, 30), "P");
  EXPECT_TRUE(dug.drew("cell 30,30: 0"));  // painted dug, in that same frame

  TestGame collected;
  collected.lay('C', 30, 30);
  collected.startGame();
  EXPECT_EQ(collected.game.state.score, 1);
}

TEST(Frame, ThirdPointWinsAndWinIsDrawnOverTheBoardThenAlone) {
  TestGame t;
  // Three points win, so starting from 2 makes the single crystal at (60, 30) decide the game.
  t.game.state.score = 2;
  t.lay('C', 60, 30);
  t.startGame();
  t.frame({keyDown(Key::d)});
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_TRUE(t.drew(WIN));
  EXPECT_TRUE(t.drew("cell 60,30: 0"));
  const auto later = t.frame({keyDown(Key::d)});
  EXPECT_EQ(later, (std::vector<std::string>{"clear 0,0,0", "events", WIN, "present", "wait"}));
  EXPECT_EQ(t.game.player.rect(), (Rect{60, 30}));  // no moves in the win stage
}

TEST(Frame, SpaceInWinRunsOneGameFrameThenWinsAgain) {
  TestGame t;
  t.game.state.score = 3;
  // The win check looks at the score in the menu stage too, so this frame goes from the menu
  // straight to the win without a space.
  t.frame();
  ASSERT_EQ(t.game.state.stage, Stage::win);
  t.frame({keyDown(Key::space), keyDown(Key::s)});
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_EQ(t.game.player.rect(), (Rect{30, 60}));
  // The board had not been painted before, so this first game frame draws all of it, with the
  // player already moved.
  EXPECT_TRUE(t.drew("cell 30,60: 0"));
  EXPECT_TRUE(t.drew(WIN));
}

TEST(Frame, GameOverShowsTheBoardUnderTheRedLinesThenTheLinesAlone) {
  TestGame t;
  t.lay('V', 60, 30);
  t.startGame();
  t.frame({keyDown(Key::d)});
  EXPECT_EQ(t.game.state.stage, Stage::gameOver);
  // The player is 0 and the virus 3; the player's set comes first in drawing order, so the virus
  // covers it.
  EXPECT_TRUE(t.drew("cell 60,30: 0 3"));
  EXPECT_EQ(t.platform.texts().back(), BURN);
  EXPECT_TRUE(t.drew(INFECTION));
  const auto later = t.frame({keyDown(Key::a)});
  const std::vector<std::string> linesAlone{"clear 0,0,0", "events",  INFECTION,
                                            BURN,          "present", "wait"};
  EXPECT_EQ(later, linesAlone);
  EXPECT_EQ(t.platform.trace, (std::vector<int>{0, 1}));  // no line after the game ended
}

TEST(Frame, SpaceResumesALostGameAndTheNextStepOnTheVirusEndsItAgain) {
  TestGame t;
  t.lay('V', 60, 30);
  // Blocks the way up, so that the later W is a step that leaves the player on the virus.
  t.lay('S', 60, 0);
  t.startGame();
  t.frame({keyDown(Key::d)});
  ASSERT_EQ(t.game.state.stage, Stage::gameOver);
  t.frame({keyDown(Key::space)});
  // Standing on the virus does not end the game by itself; the check is made at the next move key,
  // even a refused one.
  EXPECT_EQ(t.game.state.stage, Stage::game);
  EXPECT_EQ(t.game.player.rect(), (Rect{60, 30}));  // the board as it was
  t.frame({keyDown(Key::w)});                       // refused by the stone: still on the virus
  EXPECT_EQ(t.game.state.stage, Stage::gameOver);
}

TEST(Frame, WinCheckComesAfterAGameOverInTheSameFrame) {
  TestGame t;
  t.game.state.score = 2;
  t.lay('V', 60, 30);
  t.lay('C', 90, 30);
  t.startGame();
  // Being caught does not stop the batch: the second D is still carried out and earns the third
  // point, and the win check, coming last, replaces the game over.
  t.frame({keyDown(Key::d), keyDown(Key::d)});  // caught on the virus, then onto the crystal
  EXPECT_EQ(t.game.state.score, 3);
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_TRUE(t.drew(WIN));
  EXPECT_FALSE(t.drew(INFECTION));
}

}  // namespace
}  // namespace pelinvort

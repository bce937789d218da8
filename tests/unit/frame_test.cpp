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
  TestGame() { clearCell(game.board, 30, 30); }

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
    platform.log.clear();
    platform.next = std::move(batch);
    runFrame(game, platform);
    return platform.log;
  }
  bool drew(std::string_view line) const {
    return std::ranges::find(platform.log, line) != platform.log.end();
  }
  void startGame() { frame({keyDown(Key::space)}); }
  // Puts a tile on a cell emptied first.
  void lay(char c, int x, int y) {
    clearCell(game.board, x, y);
    place(game.board, c, x, y);
  }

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
  EXPECT_DOUBLE_EQ(t.game.state.timer, 0.02);
}

TEST(Frame, GameFrameWritesTheCountThenDrawsPlayerSetsAndScoreInOrder) {
  TestGame t;
  t.startGame();
  const auto log = t.frame();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0], "clear 0,0,0");
  EXPECT_EQ(log[1], "events");
  EXPECT_EQ(log[2], "trace 0");
  EXPECT_EQ(log[3], "picture 0 at 30,30");  // the player, under everything else
  const auto first = [&](std::string_view prefix) {
    return std::ranges::find_if(log, [&](const std::string& l) { return l.starts_with(prefix); }) -
           log.begin();
  };
  EXPECT_LT(first("picture 1 "), first("picture 4 "));  // Blocks before crystals
  EXPECT_EQ(log[log.size() - 3], "text \"score: 0\" 20 0,0,240 at 320,90");
  EXPECT_EQ(log[log.size() - 2], "present");
  EXPECT_EQ(log.back(), "wait");
  EXPECT_EQ(t.platform.count("picture "), 1u + 190u + 5u);
}

TEST(Frame, GravityComesBetweenThePlayerAndTheOtherSets) {
  TestGame t;
  t.lay('S', 300, 90);
  clearCell(t.game.board, 300, 120);
  t.startGame();
  for (int i = 0; i < 9; ++i) t.frame();
  EXPECT_TRUE(t.drew("picture 2 at 300,90"));
  t.frame();  // the 11th game frame: drawn where it fell to
  EXPECT_TRUE(t.drew("picture 2 at 300,120"));
}

TEST(Frame, SpaceInTheMenuShowsTheBoardInThatFrame) {
  TestGame t;
  const auto log = t.frame({keyDown(Key::space)});
  EXPECT_EQ(t.game.state.stage, Stage::game);
  EXPECT_FALSE(t.drew(TITLE));
  EXPECT_TRUE(t.drew("picture 0 at 30,30"));
  EXPECT_EQ(t.platform.trace, std::vector<int>{0});
  EXPECT_DOUBLE_EQ(t.game.state.timer, 0.0);  // no menu frame, no blink
}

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
  EXPECT_EQ(t.platform.trace, (std::vector<int>{0, 2}));
  EXPECT_EQ(t.game.player.rect(), (Rect{30, 60}));
  t.frame();
  t.frame();
  EXPECT_EQ(t.platform.trace, (std::vector<int>{0, 2, 2, 2}));  // a line every game frame
}

TEST(Frame, QuitCompletesTheFrameWithItsMoves) {
  TestGame t;
  t.startGame();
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
    const bool grey = ((frame - 1) / 50) % 2 == 1;
    ASSERT_TRUE(t.drew(grey ? PROMPT_GREY : PROMPT_BLACK)) << "menu frame " << frame;
    ASSERT_TRUE(t.drew(TITLE));
  }
}

TEST(Frame, BlinkStandsStillOutsideTheMenu) {
  TestGame t;
  for (int i = 0; i < 30; ++i) t.frame();
  t.startGame();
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
  EXPECT_TRUE(t.drew("text \"score: 0\" 20 0,0,240 at 320,90"));
  t.frame();
  EXPECT_TRUE(t.drew("text \"score: 1\" 20 0,0,240 at 320,90"));
}

TEST(Frame, TheStartCellsDealtTileMeetsThePlayerInTheFirstGameFrame) {
  TestGame dug;
  dug.lay('B', 30, 30);
  dug.startGame();
  EXPECT_EQ(cellAt(dug.game.board, 30, 30), "P");

  TestGame collected;
  collected.lay('C', 30, 30);
  collected.startGame();
  EXPECT_EQ(collected.game.state.score, 1);
}

TEST(Frame, ThirdPointWinsAndWinIsDrawnOverTheBoardThenAlone) {
  TestGame t;
  t.game.state.score = 2;
  t.lay('C', 60, 30);
  t.startGame();
  t.frame({keyDown(Key::d)});
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_TRUE(t.drew(WIN));
  EXPECT_TRUE(t.drew("picture 0 at 60,30"));
  const auto later = t.frame({keyDown(Key::d)});
  EXPECT_EQ(later, (std::vector<std::string>{"clear 0,0,0", "events", WIN, "present", "wait"}));
  EXPECT_EQ(t.game.player.rect(), (Rect{60, 30}));  // no moves in the win stage
}

TEST(Frame, SpaceInWinRunsOneGameFrameThenWinsAgain) {
  TestGame t;
  t.game.state.score = 3;
  t.frame();
  ASSERT_EQ(t.game.state.stage, Stage::win);
  t.frame({keyDown(Key::space), keyDown(Key::s)});
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_EQ(t.game.player.rect(), (Rect{30, 60}));
  EXPECT_TRUE(t.drew("picture 0 at 30,60"));
  EXPECT_TRUE(t.drew(WIN));
}

TEST(Frame, GameOverShowsTheBoardUnderTheRedLinesThenTheLinesAlone) {
  TestGame t;
  t.lay('V', 60, 30);
  t.startGame();
  t.frame({keyDown(Key::d)});
  EXPECT_EQ(t.game.state.stage, Stage::gameOver);
  EXPECT_TRUE(t.drew("picture 0 at 60,30"));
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
  t.lay('S', 60, 0);
  t.startGame();
  t.frame({keyDown(Key::d)});
  ASSERT_EQ(t.game.state.stage, Stage::gameOver);
  t.frame({keyDown(Key::space)});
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
  t.frame({keyDown(Key::d), keyDown(Key::d)});  // caught on the virus, then onto the crystal
  EXPECT_EQ(t.game.state.score, 3);
  EXPECT_EQ(t.game.state.stage, Stage::win);
  EXPECT_TRUE(t.drew(WIN));
  EXPECT_FALSE(t.drew(INFECTION));
}

}  // namespace
}  // namespace pelinvort

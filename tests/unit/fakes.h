#pragma once

#include <deque>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/random_source.h"
#include "shell/platform.h"

namespace pelinvort::testing {

// Hands out a new id per file name and remembers the order of reading.
class FakePictures final : public PictureLoader {
 public:
  Picture load(std::string_view fileName) override {
    read.emplace_back(fileName);
    return Picture{static_cast<std::int32_t>(read.size() - 1)};
  }
  std::vector<std::string> read;
};

// Plays back the given draws, then throws: a test that draws more than it
// planned is wrong.
class ScriptedRandom final : public RandomSource {
 public:
  ScriptedRandom(std::initializer_list<int> draws) : draws_(draws) {}
  explicit ScriptedRandom(std::deque<int> draws) : draws_(std::move(draws)) {}
  int uniform(int low, int high) override {
    if (draws_.empty()) throw std::logic_error("random source ran dry");
    const int value = draws_.front();
    draws_.pop_front();
    if (value < low || value > high) throw std::logic_error("scripted draw out of range");
    ranges.push_back({low, high});
    return value;
  }
  std::vector<std::pair<int, int>> ranges;

 private:
  std::deque<int> draws_;
};

// Records every call as a line, so a test can check what was drawn and in
// which order.
class RecordingPlatform final : public Platform {
 public:
  void clear(Colour c) override { log.push_back("clear " + colour(c)); }
  void takeEvents(std::vector<Event>& batch) override {
    log.push_back("events");
    batch = next;
    next.clear();
  }
  // "cell 30,60: 0 2", the picture ids from the bottom up.
  void paintCell(const Rect& cell, std::span<const Picture> stack) override {
    std::ostringstream line;
    line << "cell " << cell.x << "," << cell.y << ":";
    for (Picture p : stack) line << " " << p.id;
    log.push_back(line.str());
  }
  void showBoard() override { log.push_back("board"); }
  bool boardPictureLost() override { return std::exchange(lose, false); }
  void drawText(const Text& text, int x, int y) override {
    log.push_back("text \"" + text.words + "\" " + std::to_string(text.size) + " " +
                  colour(text.colour) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  void present() override { log.push_back("present"); }
  void waitForFrameCap() override { log.push_back("wait"); }
  void writeMoveCount(int moves) override {
    log.push_back("trace " + std::to_string(moves));
    trace.push_back(moves);
  }

  static std::string colour(Colour c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& line : log) {
      if (line.rfind("text ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const auto& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<Event> next;  // the batch of the next frame
  bool lose = false;        // the kept board picture is lost before the next paint
  std::vector<std::string> log;
  std::vector<int> trace;
};

inline Event keyDown(Key key) {
  return {Event::Type::keyDown, key};
}
inline Event quit() {
  return {Event::Type::quit, Key::other};
}

// Boards in text, one character a cell: '.' nothing, 'B' Block,
// 'S' PhysBlock (stone), 'V' VirusBlock, 'C' cristalli, 'P' the player
// (which otherwise stands at (30, 30)).
inline void place(Board& board, char c, int x, int y) {
  switch (c) {
    case 'B':
      board.makeBlock(x, y);
      break;
    case 'S':
      board.makePhysBlock(x, y);
      break;
    case 'V':
      board.makeVirusBlock(x, y);
      break;
    case 'C':
      board.makeCristalli(x, y);
      break;
    case 'P':
      board.PlayerG.moveTo(board.player(), x, y);
      break;
    default:
      break;
  }
}

// The letter of each set, in SETS' order.
inline constexpr std::string_view SET_LETTERS = "PBSVC";
static_assert(SET_LETTERS.size() == SET_COUNT);

// Empties a cell of everything but the player.
inline void clearCell(Board& board, int x, int y) {
  const Tile probe(Picture{}, x, y);
  forEachSet(board, [&](auto& set, std::size_t order) {
    if (SET_LETTERS[order] != 'P') set.removeOverlapping(probe);
  });
}

// What stands on a cell, as the letters above in the sets' drawing order.
inline std::string cellAt(const Board& board, int x, int y) {
  const Tile probe(Picture{}, x, y);
  std::string out;
  forEachSet(board, [&](const auto& set, std::size_t order) {
    out += std::string(set.overlapping(probe).size(), SET_LETTERS[order]);
  });
  return out.empty() ? "." : out;
}

// A board built from rows of text from (0, 0); tiles join row by row.
struct TestBoard {
  explicit TestBoard(std::initializer_list<std::string_view> rows) {
    int y = 0;
    for (std::string_view row : rows) {
      int x = 0;
      for (char c : row) {
        put(c, x, y);
        x += CELL;
      }
      y += CELL;
    }
  }

  void put(char c, int x, int y) { place(board, c, x, y); }
  std::string at(int x, int y) const { return cellAt(board, x, y); }

  // The whole rectangle of `cols` x `rows` cells, a cell with several
  // tiles shown as '*'.
  std::vector<std::string> picture(int cols, int rows) const {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
      std::string line;
      for (int c = 0; c < cols; ++c) {
        const std::string here = at(CELL * c, CELL * r);
        line += here.size() == 1 ? here[0] : '*';
      }
      out.push_back(line);
    }
    return out;
  }

  Rect player() const { return board.player().rect(); }

  FakePictures pictures;
  Board board{pictures};
};

}  // namespace pelinvort::testing

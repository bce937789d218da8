#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "board/picture.h"

namespace pelinvort {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Colour&) const = default;
};

inline constexpr Colour WHITE{255, 255, 255};
inline constexpr Colour BLACK{0, 0, 0};
inline constexpr Colour BLUE{0, 0, 240};
inline constexpr Colour RED{255, 0, 0};

// The keys the game knows, by physical position.
enum class Key { space, d, a, w, s, other };

struct Event {
  enum class Type { quit, keyDown, other };
  Type type = Type::other;
  Key key = Key::other;  // for keyDown; a held key's repeats arrive as Type::other
  bool operator==(const Event&) const = default;
};

struct Text {
  std::string words;
  int size = 0;
  Colour colour;
  bool operator==(const Text&) const = default;
};

// What a frame needs from the outside world. The SDL layer is one; tests
// record the calls instead.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual void clear(Colour colour) = 0;
  // Replaces `batch` with every pending event, oldest first.
  virtual void takeEvents(std::vector<Event>& batch) = 0;
  // The board's picture, kept between frames so that a frame paints only
  // the cells that changed. Paints one cell of it whole: black, then the
  // pictures of `stack` from the bottom up.
  virtual void paintCell(const Rect& cell, std::span<const Picture> stack) = 0;
  // Puts the kept picture over the whole window.
  virtual void showBoard() = 0;
  // True once after the kept picture was lost (a renderer reset): every cell
  // has to be painted again.
  virtual bool boardPictureLost() = 0;
  // Top-left corner at (x, y).
  virtual void drawText(const Text& text, int x, int y) = 0;
  virtual void present() = 0;
  virtual void waitForFrameCap() = 0;
  // One line on standard output.
  virtual void writeMoveCount(int moves) = 0;
};

}  // namespace pelinvort

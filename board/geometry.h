#pragma once

namespace pelinvort {

inline constexpr int CELL = 30;
inline constexpr int SCREEN_WIDTH = 480;
inline constexpr int SCREEN_HEIGHT = 360;

struct ScreenSize {
  int width;
  int height;
};
inline constexpr ScreenSize SCREEN_SIZE{SCREEN_WIDTH, SCREEN_HEIGHT};

// A tile's square, in pixels, y downward from the window's top-left corner.
struct Rect {
  int x = 0;
  int y = 0;
  int w = CELL;
  int h = CELL;

  int left() const { return x; }
  int top() const { return y; }
  int bottom() const { return y + h; }
  void setBottom(int value) { y = value - h; }

  bool operator==(const Rect&) const = default;
};

// Squares that only touch along an edge or at a corner do not overlap.
constexpr bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace pelinvort

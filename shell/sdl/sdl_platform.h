#pragma once

#include <vector>

#include "shell/platform.h"
#include "shell/sdl/frame_end.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/libraries.h"
#include "shell/sdl/screen_painter.h"
#include "shell/sdl/window_screen.h"

namespace pelinvort {

// The window, its renderer, the pictures and texts and the keyboard: the
// platform of every program. Making one is start-up's first three steps.
// What differs is behind small headers the rooms implement: the font lookup
// (font_finder.h) the system's, the move counts' way out and the frame's pace
// (frame_end.h) the program's.
class SdlPlatform final : public Platform {
 public:
  // Asks for the texts' font once the window is up. The window is the
  // system's scale (window_scale.h) times the game's size, each game pixel a
  // square of pixels.
  SdlPlatform();

  PictureLoader& pictures() { return painter_.pictures(); }

  void clear(Colour colour) override;
  void takeEvents(std::vector<Event>& batch) override;
  void paintCell(const Rect& cell, std::span<const Picture> stack) override;
  void showBoard() override;
  bool boardPictureLost() override;
  void drawText(const Text& text, int x, int y) override;
  void present() override;
  void waitForFrameCap() override { pace_.wait(); }
  void writeMoveCount(int moves) override { moves_.write(moves); }

 private:
  explicit SdlPlatform(int scale);

  // The renderer goes with its window picture, and every texture before it.
  void renewScreen();

  MoveOutput moves_;  // outlives the window
  Libraries libraries_;
  WindowHandle window_;
  WindowScreen screen_;
  ScreenPainter painter_;
  FramePace pace_;  // started once the window is up
};

}  // namespace pelinvort

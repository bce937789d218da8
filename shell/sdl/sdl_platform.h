#pragma once

#include <vector>

#include "shell/platform.h"
#include "shell/sdl/font_choice.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/libraries.h"
#include "shell/sdl/screen_painter.h"
#include "shell/sdl/window_screen.h"

namespace pelinvort {

// The window, its renderer, the pictures and texts and the keyboard: what
// the desktop and the page share. Making one is start-up's first three
// steps; the frame cap and the move counts' way out are each target's own.
class SdlPlatform : public Platform {
 public:
  // Asks `findFont` for the texts' font once the window is up. The window
  // is `scale` times the game's size, each game pixel a square of pixels.
  explicit SdlPlatform(FontLookup findFont, int scale = 1);

  PictureLoader& pictures() { return painter_.pictures(); }

  void clear(Colour colour) override;
  void takeEvents(std::vector<Event>& batch) override;
  void paintCell(const Rect& cell, std::span<const Picture> stack) override;
  void showBoard() override;
  bool boardPictureLost() override;
  void drawText(const Text& text, int x, int y) override;
  void present() override;

 private:
  // The renderer goes with its window picture, and every texture before it.
  void renewScreen();

  Libraries libraries_;
  WindowHandle window_;
  WindowScreen screen_;
  ScreenPainter painter_;
};

}  // namespace pelinvort

#pragma once

#include <vector>

#include "shell/frame_cap.h"
#include "shell/move_trace.h"
#include "shell/platform.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/libraries.h"
#include "shell/sdl/screen_painter.h"
#include "shell/sdl/window_screen.h"

namespace pelinvort {

// The window, its renderer, the pictures and texts, the keyboard, the frame
// cap and standard output. Making one is start-up's first three steps.
class SdlPlatform final : public Platform {
 public:
  // Writes its move counts to `trace`, which must outlive it.
  explicit SdlPlatform(MoveTrace& trace);

  PictureLoader& pictures() { return painter_.pictures(); }

  void clear(Colour colour) override;
  void takeEvents(std::vector<Event>& batch) override;
  void paintCell(const Rect& cell, std::span<const Picture> stack) override;
  void showBoard() override;
  bool boardPictureLost() override;
  void drawText(const Text& text, int x, int y) override;
  void present() override;
  void waitForFrameCap() override;
  void writeMoveCount(int moves) override;

 private:
  // The renderer goes with its window picture, and every texture before it.
  void renewScreen();

  Libraries libraries_;
  WindowHandle window_;
  WindowScreen screen_;
  FrameCap frameCap_;
  ScreenPainter painter_;
  MoveTrace& trace_;
};

}  // namespace pelinvort

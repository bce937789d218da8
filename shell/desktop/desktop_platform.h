#pragma once

#include "shell/desktop/font_finder.h"
#include "shell/desktop/frame_cap.h"
#include "shell/desktop/move_trace.h"
#include "shell/desktop/window_scale.h"
#include "shell/sdl/sdl_platform.h"

namespace pelinvort {

// The SDL platform in a desktop window: the loop waits for the frame cap,
// and the move counts go out through the trace's own thread.
class DesktopPlatform final : public SdlPlatform {
 public:
  // Writes its move counts to `trace`, which must outlive it.
  explicit DesktopPlatform(MoveTrace& trace)
      : SdlPlatform(findFont, windowScale()), trace_(trace) {}

  void waitForFrameCap() override { frameCap_.wait(); }
  void writeMoveCount(int moves) override { trace_.write(moves); }

 private:
  FrameCap frameCap_;  // started once the window is up
  MoveTrace& trace_;
};

}  // namespace pelinvort

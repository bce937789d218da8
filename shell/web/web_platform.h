#pragma once

#include "shell/sdl/sdl_platform.h"
#include "shell/web/font_file.h"

namespace pelinvort {

// The SDL platform on a page: the browser's timer paces the frames (see
// main.cpp), so a frame does not wait, and the move counts go to standard
// output, which the page hands to the console one message a line.
class WebPlatform final : public SdlPlatform {
 public:
  WebPlatform() : SdlPlatform(findFont) {}

  void waitForFrameCap() override {}
  void writeMoveCount(int moves) override;
};

}  // namespace pelinvort

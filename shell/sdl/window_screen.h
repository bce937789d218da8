#pragma once

#include <SDL.h>

#include <span>
#include <vector>

#include "shell/sdl/handles.h"
#include "shell/sdl/screen_painter.h"

namespace pelinvort {

// What a frame is drawn on and how it reaches the display. On the CPU that
// is the window's own picture in memory, drawn on by a software renderer,
// and only the places that changed are sent; with a GPU, a renderer of the
// window, whose every present shows a whole frame.
//
// A window `scale` times the game's size shows each of the frame's pixels
// as a square of scale by scale pixels: the frame is still drawn at the
// game's size.
class WindowScreen {
 public:
  // Throws StartupError when there is no way to draw in the window.
  explicit WindowScreen(SDL_Window* window, int scale = 1);

  SDL_Renderer* renderer() const { return renderer_.get(); }
  Uint32 pixelFormat() const;
  ScreenPainter::Window kind() const;
  bool onCpu() const { return surface_ != nullptr; }

  // Hands `changed` on to the display. False when the window's picture was
  // made anew under it: renew() before drawing again.
  bool show(std::span<const SDL_Rect> changed);
  // A new window picture and a new renderer over it. The old renderer's
  // textures must be gone; throws StartupError when it cannot be made.
  void renew();

 private:
  bool useWindowSurface();
  void enlarge(const SDL_Rect& piece);

  SDL_Window* window_;
  int scale_;
  SDL_Surface* surface_ = nullptr;  // the window's
  SurfaceHandle drawn_;             // the frame at the game's size, when scale_ > 1
  std::vector<SDL_Rect> enlarged_;  // the changed places, in the window's pixels
  RendererHandle renderer_;
};

}  // namespace pelinvort

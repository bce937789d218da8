#include "shell/sdl/window_screen.h"

#include <string>

#include "shell/sdl/renderer_choice.h"
#include "shell/sdl/startup_error.h"

namespace pelinvort {

WindowScreen::WindowScreen(SDL_Window* window) : window_(window) {
  renderer_ = makeGpuRenderer(window);
  if (renderer_ || useWindowSurface()) return;
  // Odd, but a renderer of SDL's choosing may still work.
  renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!renderer_) throw StartupError(std::string("cannot draw in the window: ") + SDL_GetError());
}

bool WindowScreen::useWindowSurface() {
  // Else SDL backs the window's picture with a GL texture, drawn by
  // whatever GL there is, and nothing is saved. Set at normal priority:
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still has the last word.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ != nullptr) renderer_.reset(SDL_CreateSoftwareRenderer(surface_));
  if (!renderer_) surface_ = nullptr;
  return renderer_ != nullptr;
}

Uint32 WindowScreen::pixelFormat() const {
  return surface_ != nullptr ? surface_->format->format : SDL_GetWindowPixelFormat(window_);
}

ScreenPainter::Window WindowScreen::kind() const {
  return onCpu() ? ScreenPainter::Window::keepsPixels : ScreenPainter::Window::forgets;
}

bool WindowScreen::show(std::span<const SDL_Rect> changed) {
  if (!onCpu()) {
    SDL_RenderPresent(renderer_.get());
    return true;
  }
  if (changed.empty()) return true;  // the display has it all already
  return SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size())) ==
         0;
}

void WindowScreen::renew() {
  if (!onCpu()) return;
  renderer_.reset();
  if (!useWindowSurface()) {
    throw StartupError(std::string("cannot draw in the window: ") + SDL_GetError());
  }
}

}  // namespace pelinvort

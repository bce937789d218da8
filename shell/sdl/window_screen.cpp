#include "shell/sdl/window_screen.h"

#include <cstring>
#include <string>

#include "shell/sdl/renderer_choice.h"
#include "shell/sdl/startup_error.h"

namespace pelinvort {

WindowScreen::WindowScreen(SDL_Window* window, int scale) : window_(window), scale_(scale) {
  renderer_ = makeGpuRenderer(window);
  if (renderer_) {
    if (scale_ > 1) SDL_RenderSetScale(renderer_.get(), float(scale_), float(scale_));
    return;
  }
  if (useWindowSurface()) return;
  // Odd, but a renderer of SDL's choosing may still work.
  renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!renderer_) throw StartupError(std::string("cannot draw in the window: ") + SDL_GetError());
  if (scale_ > 1) SDL_RenderSetScale(renderer_.get(), float(scale_), float(scale_));
}

bool WindowScreen::useWindowSurface() {
  // Else SDL backs the window's picture with a GL texture, drawn by
  // whatever GL there is, and nothing is saved. Set at normal priority:
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still has the last word.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = SDL_GetWindowSurface(window_);
  drawn_.reset();
  SDL_Surface* target = surface_;
  if (surface_ != nullptr && scale_ > 1) {
    // The frame is drawn at the game's own size and enlarged on its way to
    // the window, so that each of its pixels is a square of whole pixels.
    drawn_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface_->w / scale_, surface_->h / scale_,
                                                surface_->format->BitsPerPixel,
                                                surface_->format->format));
    target = drawn_.get();
  }
  if (target != nullptr) renderer_.reset(SDL_CreateSoftwareRenderer(target));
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
  if (!drawn_) {
    return SDL_UpdateWindowSurfaceRects(window_, changed.data(),
                                        static_cast<int>(changed.size())) == 0;
  }
  enlarged_.clear();
  for (const SDL_Rect& piece : changed) {
    SDL_Rect within{};
    const SDL_Rect all{0, 0, drawn_->w, drawn_->h};
    if (SDL_IntersectRect(&piece, &all, &within) == SDL_FALSE) continue;
    enlarge(within);
    enlarged_.push_back(
        SDL_Rect{within.x * scale_, within.y * scale_, within.w * scale_, within.h * scale_});
  }
  return enlarged_.empty() || SDL_UpdateWindowSurfaceRects(window_, enlarged_.data(),
                                                           static_cast<int>(enlarged_.size())) == 0;
}

// Nearest neighbour by whole steps: every pixel of `piece` becomes a square
// of scale_ by scale_ pixels of the window's picture, in the same format.
void WindowScreen::enlarge(const SDL_Rect& piece) {
  const int bytes = surface_->format->BytesPerPixel;
  const auto rowBytes = static_cast<std::size_t>(piece.w * scale_ * bytes);
  for (int y = piece.y; y < piece.y + piece.h; ++y) {
    const auto* from =
        static_cast<const Uint8*>(drawn_->pixels) + y * drawn_->pitch + piece.x * bytes;
    auto* row = static_cast<Uint8*>(surface_->pixels) + y * scale_ * surface_->pitch +
                piece.x * scale_ * bytes;
    Uint8* to = row;
    for (int x = 0; x < piece.w; ++x, from += bytes) {
      for (int k = 0; k < scale_; ++k, to += bytes)
        std::memcpy(to, from, static_cast<std::size_t>(bytes));
    }
    for (int k = 1; k < scale_; ++k) std::memcpy(row + k * surface_->pitch, row, rowBytes);
  }
}

void WindowScreen::renew() {
  if (!onCpu()) return;
  renderer_.reset();
  if (!useWindowSurface()) {
    throw StartupError(std::string("cannot draw in the window: ") + SDL_GetError());
  }
}

}  // namespace pelinvort

#include "shell/sdl/sdl_platform.h"

#include <string>

#include "board/geometry.h"
#include "shell/sdl/events.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/startup_error.h"
#include "shell/sdl/window_scale.h"

namespace pelinvort {

namespace {

WindowHandle openWindow(int scale) {
  WindowHandle window(SDL_CreateWindow("Pelinvort", SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, SCREEN_SIZE.width * scale,
                                       SCREEN_SIZE.height * scale, 0));
  if (!window) throw StartupError(std::string("cannot open the window: ") + SDL_GetError());
  return window;
}

}  // namespace

SdlPlatform::SdlPlatform() : SdlPlatform(windowScale()) {}

SdlPlatform::SdlPlatform(int scale)
    : window_(openWindow(scale)),
      screen_(window_.get(), scale),
      painter_(screen_.renderer(), screen_.pixelFormat(), screen_.kind(), findFont("impact")) {}

void SdlPlatform::clear(Colour colour) {
  painter_.clear(colour);
}

void SdlPlatform::takeEvents(std::vector<Event>& batch) {
  batch.clear();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    // Render targets lose what they held; the frame paints the board anew.
    if (event.type == SDL_RENDER_TARGETS_RESET) painter_.boardLost();
    // And after a device reset every texture is gone.
    if (event.type == SDL_RENDER_DEVICE_RESET) {
      painter_.dropTextures();
      painter_.makeTextures(screen_.renderer());
    }
    if (event.type == SDL_WINDOWEVENT) {
      switch (event.window.event) {
        // The display dropped what it showed of the window (covered,
        // minimised, moved): the next frame is sent whole.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          painter_.windowLost();
          break;
        // A new size is a new window picture.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          renewScreen();
          break;
        default:
          break;
      }
    }
    batch.push_back(translate(event));
  }
}

void SdlPlatform::renewScreen() {
  if (screen_.onCpu()) {
    painter_.dropTextures();
    screen_.renew();
    painter_.makeTextures(screen_.renderer());
  }
  painter_.windowLost();
}

void SdlPlatform::paintCell(const Rect& cell, std::span<const Picture> stack) {
  painter_.paintCell(cell, stack);
}

void SdlPlatform::showBoard() {
  painter_.showBoard();
}

bool SdlPlatform::boardPictureLost() {
  return painter_.takeBoardLost();
}

void SdlPlatform::drawText(const Text& text, int x, int y) {
  painter_.drawText(text, x, y);
}

void SdlPlatform::present() {
  if (!screen_.show(painter_.finishFrame())) renewScreen();
}

}  // namespace pelinvort

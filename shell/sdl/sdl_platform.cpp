#include "shell/sdl/sdl_platform.h"

#include <chrono>
#include <string>

#include "board/geometry.h"
#include "shell/frame_cap.h"
#include "shell/sdl/events.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/renderer_choice.h"
#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

WindowHandle openWindow() {
  WindowHandle window(SDL_CreateWindow("Pelinvort", SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, SCREEN_SIZE.width,
                                       SCREEN_SIZE.height, 0));
  if (!window) throw StartupError(std::string("cannot open the window: ") + SDL_GetError());
  return window;
}

// The software renderer draws into the window's picture in memory, which
// stays as it is from one present to the next.
ScreenPainter::Window windowOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr &&
                        SDL_strcmp(info.name, "software") == 0;
  return software ? ScreenPainter::Window::keepsPixels : ScreenPainter::Window::forgets;
}

}  // namespace

SdlPlatform::SdlPlatform(MoveTrace& trace)
    : window_(openWindow()),
      renderer_(makeRenderer(window_.get())),
      frameCap_(std::chrono::milliseconds(1000 / FPS)),
      painter_(renderer_.get(), SDL_GetWindowPixelFormat(window_.get()), windowOf(renderer_.get()),
               findFont("impact")),
      trace_(trace) {}

void SdlPlatform::clear(Colour colour) {
  painter_.clear(colour);
}

void SdlPlatform::takeEvents(std::vector<Event>& batch) {
  batch.clear();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    // Render targets lose what they held; the frame paints the board anew.
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
      painter_.boardLost();
    }
    // A new size is a new window picture.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      painter_.windowLost();
    }
    batch.push_back(translate(event));
  }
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
  painter_.present();
}

void SdlPlatform::waitForFrameCap() {
  frameCap_.wait();
}

void SdlPlatform::writeMoveCount(int moves) {
  trace_.write(moves);
}

}  // namespace pelinvort

#include "shell/sdl/sdl_platform.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "shell/game_state.h"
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

}  // namespace

SdlPlatform::SdlPlatform(MoveTrace& trace)
    : window_(openWindow()),
      renderer_(makeRenderer(window_.get())),
      frameCap_(std::chrono::milliseconds(1000 / FPS)),
      pictures_(renderer_.get()),
      text_(renderer_.get(), findFont("impact")),
      trace_(trace) {}

void SdlPlatform::clear(Colour colour) {
  SDL_SetRenderDrawColor(renderer_.get(), colour.r, colour.g, colour.b, 255);
  SDL_RenderClear(renderer_.get());
}

void SdlPlatform::takeEvents(std::vector<Event>& batch) {
  batch.clear();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) batch.push_back(translate(event));
}

void SdlPlatform::drawPicture(Picture picture, const Rect& at) {
  const SDL_Rect to{at.x, at.y, at.w, at.h};
  SDL_RenderCopy(renderer_.get(), pictures_.texture(picture), nullptr, &to);
}

void SdlPlatform::drawText(const Text& text, int x, int y) {
  text_.draw(text, x, y);
}

void SdlPlatform::present() {
  SDL_RenderPresent(renderer_.get());
}

void SdlPlatform::waitForFrameCap() {
  frameCap_.wait();
}

void SdlPlatform::writeMoveCount(int moves) {
  trace_.write(moves);
}

}  // namespace pelinvort

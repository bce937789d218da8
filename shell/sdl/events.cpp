#include "shell/sdl/events.h"

namespace pelinvort {

namespace {

Key keyFor(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_SPACE:
      return Key::space;
    case SDL_SCANCODE_D:
      return Key::d;
    case SDL_SCANCODE_A:
      return Key::a;
    case SDL_SCANCODE_W:
      return Key::w;
    case SDL_SCANCODE_S:
      return Key::s;
    default:
      return Key::other;
  }
}

}  // namespace

Event translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return {Event::Type::quit, Key::other};
    case SDL_KEYDOWN:
      if (event.key.repeat != 0) return {};
      return {Event::Type::keyDown, keyFor(event.key.keysym.scancode)};
    default:
      return {};
  }
}

}  // namespace pelinvort

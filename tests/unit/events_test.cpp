/*
 * Checks how SDL events become the game's own: a first press is told by the key's position, its
 * scancode, and not by the character the layout gives it, and a quit request keeps its type.
 * Held-key repeats, releases and mouse motion come out as a default event.
 */
#include "shell/sdl/events.h"

#include <gtest/gtest.h>

namespace pelinvort {
namespace {

// Scancode and keycode are separate arguments so that a case can make them disagree, as on AZERTY,
// where the key at position A types q.
SDL_Event key(Uint32 type, SDL_Scancode code, SDL_Keycode sym, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat;
  return e;
}

TEST(Events, KeysByPositionWhateverTheyTypeOnThisLayout) {
  struct {
    SDL_Scancode code;
    SDL_Keycode sym;  // what the layout makes of it
    Key expected;
  } cases[] = {
      {SDL_SCANCODE_D, SDLK_d, Key::d},
      {SDL_SCANCODE_A, SDLK_q, Key::a},  // AZERTY
      {SDL_SCANCODE_W, SDLK_z, Key::w},
      {SDL_SCANCODE_S, SDLK_o, Key::s},  // Dvorak
      {SDL_SCANCODE_SPACE, SDLK_SPACE, Key::space},
      {SDL_SCANCODE_Q, SDLK_a, Key::other},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, Key::other},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, Key::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translate(key(SDL_KEYDOWN, c.code, c.sym)), (Event{Event::Type::keyDown, c.expected}))
        << SDL_GetScancodeName(c.code);
  }
}

TEST(Events, RepeatsReleasesAndOtherEventsAreNotPresses) {
  EXPECT_EQ(translate(key(SDL_KEYDOWN, SDL_SCANCODE_D, SDLK_d, 1)), Event{});
  EXPECT_EQ(translate(key(SDL_KEYUP, SDL_SCANCODE_D, SDLK_d)), Event{});
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_EQ(translate(motion), Event{});
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(translate(quit).type, Event::Type::quit);
}

}  // namespace
}  // namespace pelinvort

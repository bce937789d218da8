#pragma once

#include <SDL.h>

#include "shell/platform.h"

namespace pelinvort {

// Keys by scancode, so the game plays the same on any layout. A held key's
// repeats are not presses.
Event translate(const SDL_Event& event);

}  // namespace pelinvort

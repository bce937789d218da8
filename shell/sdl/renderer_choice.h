#pragma once

#include <SDL.h>

#include <string_view>

#include "shell/sdl/handles.h"

namespace pelinvort {

// True for OpenGL implementations that draw on the CPU (Mesa's llvmpipe and
// friends): for a 480 x 360 window SDL's own software renderer costs a
// fraction of what they do.
bool isSoftwareGl(std::string_view glRenderer);

// SDL's default renderer, unless it turns out to be OpenGL drawn on the CPU,
// in which case SDL's software renderer. SDL_RENDER_DRIVER, when set, is
// the player's word and is taken as it is.
RendererHandle makeRenderer(SDL_Window* window);

}  // namespace pelinvort

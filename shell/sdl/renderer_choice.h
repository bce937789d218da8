#pragma once

#include <SDL.h>

#include <string_view>

#include "shell/sdl/handles.h"

namespace pelinvort {

// True for OpenGL implementations that draw on the CPU (Mesa's llvmpipe and
// friends): for a 480 x 360 window SDL's own software renderer costs a
// fraction of what they do.
bool isSoftwareGl(std::string_view glRenderer);

// SDL's default renderer for `window`, or none where drawing on the CPU into
// the window's own picture is the better way: where there is no GPU, or the
// OpenGL SDL finds is drawn on the CPU after all. SDL_RENDER_DRIVER, when
// set, is the player's word and is taken as it is ("software": none).
// Throws StartupError when the renderer asked for cannot be made.
RendererHandle makeGpuRenderer(SDL_Window* window);

}  // namespace pelinvort

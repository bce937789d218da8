#pragma once

#include <string>

#include "shell/sdl/font_choice.h"

namespace pelinvort {

// The font packed with the page's data. Throws StartupError when it is
// missing.
FontChoice findFont(const std::string& family);

}  // namespace pelinvort

#pragma once

#include <string>

#include "shell/sdl/font_choice.h"

namespace pelinvort {

// The file of an installed font of `family`. When fontconfig's best match
// is some other family (it always matches something, dingbats included),
// a heavy condensed sans stands in. Throws StartupError when neither is
// installed.
FontChoice findFont(const std::string& family);

}  // namespace pelinvort

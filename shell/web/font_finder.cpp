#include "shell/sdl/font_finder.h"

#include <cstdio>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

// A page has no installed fonts: the stand-in face comes with the page's
// data, in the working directory beside the pictures, cut to the glyphs the
// texts use.
inline constexpr const char* FONT_FILE = "DejaVuSansCondensed-Bold.ttf";

FontChoice findFont(const std::string& family) {
  std::FILE* file = std::fopen(FONT_FILE, "rb");
  if (file == nullptr) {
    throw StartupError("no usable font: \"" + std::string(FONT_FILE) +
                       "\" is missing from the page's data (for \"" + family + "\")");
  }
  std::fclose(file);
  return FontChoice{FONT_FILE, "DejaVu Sans", true};
}

}  // namespace pelinvort

#pragma once

#include <string>

namespace pelinvort {

struct FontChoice {
  std::string path;
  std::string family;
  bool standIn = false;  // not the family asked for
};

// Each platform finds its font its own way and hands the lookup to the SDL
// layer, which asks for the texts' family when it makes its painter. Throws
// StartupError when no usable font is there.
using FontLookup = FontChoice (*)(const std::string& family);

}  // namespace pelinvort

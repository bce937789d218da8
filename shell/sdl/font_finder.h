#pragma once

#include <string>

namespace pelinvort {

struct FontChoice {
  std::string path;
  std::string family;
  bool standIn = false;  // not the family asked for
};

// The file of a font of `family`, or of a heavy condensed sans that stands
// in for it. The SDL layer asks for the texts' family when it makes its
// painter. Each system finds its fonts its own way and brings its own:
// fontconfig (shell/posix/), the fonts folder or the download's own face
// (shell/windows/), the page's own file (shell/web/). Throws StartupError
// when no usable font is there.
FontChoice findFont(const std::string& family);

}  // namespace pelinvort

#pragma once

#include <string>

namespace pelinvort {

struct FontChoice {
  std::string path;
  std::string family;
  bool standIn = false;  // not the family asked for
};

// The file of an installed font of `family`. When fontconfig's best match
// is some other family (it always matches something, dingbats included),
// a heavy condensed sans stands in. Throws StartupError when neither is
// installed.
FontChoice findFont(const std::string& family);

}  // namespace pelinvort

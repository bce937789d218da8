#include "shell/sdl/font_finder.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternHandle = std::unique_ptr<FcPattern, PatternDeleter>;

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using ConfigHandle = std::unique_ptr<FcConfig, ConfigDeleter>;

bool sameFamily(std::string a, std::string b) {
  const auto lower = [](std::string& s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  };
  lower(a);
  lower(b);
  return a == b;
}

// The best match for `query` if its family is `family`.
std::optional<FontChoice> match(FcConfig* config, const char* query, const std::string& family) {
  PatternHandle pattern(FcNameParse(reinterpret_cast<const FcChar8*>(query)));
  if (!pattern) return std::nullopt;
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternHandle found(FcFontMatch(config, pattern.get(), &result));
  if (!found || result != FcResultMatch) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* foundFamily = nullptr;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  // A face may list several family names; any of them counts.
  for (int i = 0; FcPatternGetString(found.get(), FC_FAMILY, i, &foundFamily) == FcResultMatch;
       ++i) {
    if (sameFamily(reinterpret_cast<const char*>(foundFamily), family)) {
      return FontChoice{reinterpret_cast<const char*>(file), family, false};
    }
  }
  return std::nullopt;
}

}  // namespace

FontChoice findFont(const std::string& family) {
  ConfigHandle config(FcInitLoadConfigAndFonts());
  if (!config) throw StartupError("cannot read the font configuration (fontconfig)");
  if (auto wanted = match(config.get(), family.c_str(), family)) return *wanted;
  // Heavy and condensed, like the face asked for; fonts-dejavu-core has it.
  if (auto standIn = match(config.get(), "DejaVu Sans:style=Condensed Bold", "DejaVu Sans")) {
    standIn->standIn = true;
    return *standIn;
  }
  // Last resort: whatever bold sans face fontconfig prefers, if it has any.
  PatternHandle pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold")));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternHandle found(FcFontMatch(config.get(), pattern.get(), &result));
  FcChar8* file = nullptr;
  FcChar8* foundFamily = nullptr;
  if (found && result == FcResultMatch &&
      FcPatternGetString(found.get(), FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetString(found.get(), FC_FAMILY, 0, &foundFamily);
    return FontChoice{reinterpret_cast<const char*>(file),
                      foundFamily ? reinterpret_cast<const char*>(foundFamily) : "", true};
  }
  throw StartupError("no usable font: fontconfig finds neither \"" + family +
                     "\" nor any scalable sans-serif font (install fonts-dejavu-core)");
}

}  // namespace pelinvort

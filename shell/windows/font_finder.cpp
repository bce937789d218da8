#include "shell/sdl/font_finder.h"

#include <SDL.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

// The stand-in face the download brings beside the game, cut to the glyphs
// the texts use.
constexpr const char* STAND_IN_FILE = "DejaVuSansCondensed-Bold.ttf";

// Windows' own fonts folder, in UTF-8 as SDL takes paths; empty if unknown.
std::string fontsFolder() {
  wchar_t wide[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(wide, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  char utf8[4 * MAX_PATH];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8,
                                        sizeof utf8, nullptr, nullptr);
  if (bytes <= 0) return {};
  return std::string(utf8, static_cast<std::size_t>(bytes)) + "\\Fonts\\";
}

// The folder the game's program is in, with its separator.
std::string programFolder() {
  const std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), SDL_free);
  return base ? std::string(base.get()) : std::string();
}

bool readable(const std::string& path) {
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  SDL_RWclose(file);
  return true;
}

}  // namespace

// Windows keeps its fonts in one folder, each family in a file after its
// name: Impact comes with Windows as impact.ttf.
FontChoice findFont(const std::string& family) {
  std::string file = family + ".ttf";
  std::ranges::transform(file, file.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string installed = fontsFolder() + file;
  if (readable(installed)) return FontChoice{installed, family, false};
  const std::string standIn = programFolder() + STAND_IN_FILE;
  if (readable(standIn)) return FontChoice{standIn, "DejaVu Sans", true};
  throw GameFileError("no usable font: neither " + installed + " nor " + standIn + " is there");
}

}  // namespace pelinvort

#include "shell/sdl/picture_cache.h"

#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "board/geometry.h"
#include "shell/sdl/picture_file.h"
#include "shell/sdl/startup_error.h"
#include "shell/sdl/stderr_capture.h"

namespace pelinvort {

namespace {

[[noreturn]] void fail(std::string_view fileName, const std::string& reason) {
  std::error_code ignored;
  const auto where = std::filesystem::current_path(ignored);
  throw StartupError("cannot read picture \"" + std::string(fileName) + "\" in " + where.string() +
                     ": " + reason);
}

bool anyTransparent(const SDL_Surface& surface) {
  // ARGB8888: alpha is the top byte.
  for (int y = 0; y < surface.h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
    for (int x = 0; x < surface.w; ++x) {
      if ((row[x] >> 24) != 0xFF) return true;
    }
  }
  return false;
}

}  // namespace

Picture PictureCache::load(std::string_view fileName) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].fileName == fileName) return Picture{static_cast<std::int32_t>(i)};
  }
  const std::string name(fileName);
  std::string whyNot;
  StreamHandle file = openPictureFile(name, whyNot);
  if (!file) fail(fileName, whyNot);
  // As IMG_Load would: the format is told by the content, the name's
  // extension serving only formats that have no mark of their own.
  const std::size_t dot = name.rfind('.');
  const char* extension = dot == std::string::npos ? nullptr : name.c_str() + dot + 1;
  StderrCapture decoderChatter;
  SurfaceHandle decoded(IMG_LoadTyped_RW(file.release(), 1, extension));
  if (!decoded) {
    decoderChatter.drop();  // the reason is in IMG_GetError, said once below
    fail(fileName, IMG_GetError());
  }
  if (decoded->w <= 0 || decoded->h <= 0) fail(fileName, "the picture is empty");
  // A colour key or palette becomes real alpha here.
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  decoded.reset();
  if (!argb) fail(fileName, SDL_GetError());
  SurfaceHandle cell(SDL_CreateRGBSurfaceWithFormat(0, CELL, CELL, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!cell) fail(fileName, SDL_GetError());
  if (SDL_SoftStretchLinear(argb.get(), nullptr, cell.get(), nullptr) != 0) {
    fail(fileName, SDL_GetError());
  }
  argb.reset();
  // Blending is most of a software frame's cost; opaque pictures need none.
  const bool blended = anyTransparent(*cell);
  Entry entry{name, std::move(cell), nullptr, blended};
  makeTexture(entry);
  entries_.push_back(std::move(entry));
  return Picture{static_cast<std::int32_t>(entries_.size() - 1)};
}

void PictureCache::makeTexture(Entry& entry) {
  entry.texture.reset(SDL_CreateTextureFromSurface(renderer_, entry.cell.get()));
  if (!entry.texture) {
    throw StartupError("cannot draw picture \"" + entry.fileName + "\": " + SDL_GetError());
  }
  SDL_SetTextureBlendMode(entry.texture.get(),
                          entry.blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void PictureCache::dropTextures() {
  for (Entry& entry : entries_) entry.texture.reset();
}

void PictureCache::makeTextures(SDL_Renderer* renderer) {
  renderer_ = renderer;
  for (Entry& entry : entries_) makeTexture(entry);
}

}  // namespace pelinvort

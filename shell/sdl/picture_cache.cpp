#include "shell/sdl/picture_cache.h"

#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "board/geometry.h"
#include "shell/sdl/allocation_budget.h"
#include "shell/sdl/picture_file.h"
#include "shell/sdl/startup_error.h"
#include "shell/sdl/stderr_capture.h"

namespace pelinvort {

namespace {

// A decoded picture may take 192 MiB: a JPEG (3 bytes a pixel) of 8192 x
// 8192 pixels, more than cameras and screens make (a 61-megapixel camera's
// 9504 x 6336, an 8K screen's 7680 x 4320); a PNG with alpha (4 bytes) of
// 8192 x 6144. A picture that claims to be larger fails inside SDL when its
// pixels are asked for, before any of them is decoded.
constexpr std::size_t DECODED_BYTES = std::size_t{3} * 8192 * 8192;
// SDL pads a block of pixels for alignment.
constexpr std::size_t PAD_BYTES = 1024;
// The pixels, and as much again for what some decoders read whole first (a
// WEBP, SVG or QOI file) or keep besides (a PNG's list of rows).
constexpr std::size_t DECODE_BYTES = 2 * (DECODED_BYTES + PAD_BYTES);
// The copy that is scaled has 4 bytes a pixel, 256 MiB for this many. A
// picture of fewer bytes a pixel may have more (a palette's 1 byte); it is
// thinned first, in its own format, so that the copy stays within that.
constexpr std::size_t COPY_PIXELS = std::size_t{8192} * 8192;
constexpr std::size_t COPY_BYTES = 4 * COPY_PIXELS + PAD_BYTES;

std::string mebibytes(std::size_t bytes) {
  return std::to_string((bytes + (std::size_t{1} << 20) - 1) >> 20) + " MiB";
}

// `doing` what needed more than `blockBytes` at once, or `totalBytes` in all.
std::string tooLarge(const AllocationBudget& budget, const char* doing, std::size_t blockBytes,
                     std::size_t totalBytes) {
  const std::string what = std::string("the picture is too large: ") + doing + " it needs ";
  if (budget.refusedForItsSize()) {
    return what + mebibytes(budget.refused()) + " at once, more than the " + mebibytes(blockBytes) +
           " a picture may take";
  }
  return what + "more than " + mebibytes(totalBytes) + " in all, the most a picture may take";
}

// SDL_image's XPM and XCF decoders go on with a block they were refused, so
// no budget can bound them: those kinds are refused whole.
const char* unboundedKind(SDL_RWops* file) {
  if (IMG_isXPM(file) != 0) return "an XPM";
  if (IMG_isXCF(file) != 0) return "a GIMP (XCF)";
  return nullptr;
}

// Nearest pixels, in the picture's own format, palette and colour key kept,
// at the least whole step that brings it within COPY_PIXELS.
SurfaceHandle thinned(SDL_Surface* picture) {
  const auto w = static_cast<std::size_t>(picture->w);
  const auto h = static_cast<std::size_t>(picture->h);
  std::size_t step = 2;
  while (((w + step - 1) / step) * ((h + step - 1) / step) > COPY_PIXELS) ++step;
  SurfaceHandle out(SDL_CreateRGBSurfaceWithFormat(
      0, static_cast<int>((w + step - 1) / step), static_cast<int>((h + step - 1) / step),
      picture->format->BitsPerPixel, picture->format->format));
  if (!out) return nullptr;
  if (picture->format->palette != nullptr &&
      SDL_SetSurfacePalette(out.get(), picture->format->palette) != 0) {
    return nullptr;
  }
  Uint32 key = 0;
  if (SDL_GetColorKey(picture, &key) == 0) SDL_SetColorKey(out.get(), SDL_TRUE, key);
  if (SDL_SoftStretch(picture, nullptr, out.get(), nullptr) != 0) return nullptr;
  return out;
}

[[noreturn]] void fail(std::string_view fileName, const std::string& reason) {
  std::error_code ignored;
  const auto where = std::filesystem::current_path(ignored);
  throw GameFileError("cannot read picture \"" + std::string(fileName) + "\" in " + where.string() +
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

SurfaceHandle decoded(std::string_view fileName) {
  const std::string name(fileName);
  std::string whyNot;
  StreamHandle file = openPictureFile(name, whyNot);
  if (!file) fail(fileName, whyNot);
  if (const char* kind = unboundedKind(file.get())) {
    fail(fileName, std::string("it is ") + kind + " picture, a kind the game does not read");
  }
  // As IMG_Load would: the format is told by the content, the name's
  // extension serving only formats that have no mark of their own.
  const std::size_t dot = name.rfind('.');
  const char* extension = dot == std::string::npos ? nullptr : name.c_str() + dot + 1;
  const AllocationBudget budget(DECODED_BYTES + PAD_BYTES, DECODE_BYTES);
  StderrCapture decoderChatter;
  SurfaceHandle picture(IMG_LoadTyped_RW(file.release(), 1, extension));
  if (!picture) {
    decoderChatter.drop();  // the reason is in IMG_GetError, said once below
    fail(fileName, budget.refused() != 0
                       ? tooLarge(budget, "decoding", DECODED_BYTES, 2 * DECODED_BYTES)
                       : IMG_GetError());
  }
  if (picture->w <= 0 || picture->h <= 0) fail(fileName, "the picture is empty");
  return picture;
}

SurfaceHandle scaledToCell(std::string_view fileName, SurfaceHandle picture) {
  // The game's own copies are bounded too, so that none can outgrow COPY_BYTES.
  const AllocationBudget budget(COPY_BYTES, 2 * COPY_BYTES);
  const auto failed = [&] {
    fail(fileName, budget.refused() != 0
                       ? tooLarge(budget, "scaling", 4 * COPY_PIXELS, 8 * COPY_PIXELS)
                       : SDL_GetError());
  };
  if (static_cast<std::size_t>(picture->w) * static_cast<std::size_t>(picture->h) > COPY_PIXELS) {
    picture = thinned(picture.get());
    if (!picture) failed();
  }
  // A colour key or palette becomes real alpha here.
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  picture.reset();
  if (!argb) failed();
  SurfaceHandle cell(SDL_CreateRGBSurfaceWithFormat(0, CELL, CELL, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!cell || SDL_SoftStretchLinear(argb.get(), nullptr, cell.get(), nullptr) != 0) failed();
  return cell;
}

}  // namespace

Picture PictureCache::load(std::string_view fileName) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].fileName == fileName) return Picture{static_cast<std::int32_t>(i)};
  }
  const std::string name(fileName);
  SurfaceHandle cell = scaledToCell(fileName, decoded(fileName));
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

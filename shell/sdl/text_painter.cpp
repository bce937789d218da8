#include "shell/sdl/text_painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <utility>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

// The widest screen text and the room the layout leaves it: 20 pixels each
// side of a 480-pixel window, which a heavy condensed face fills.
constexpr const char* WIDEST_TEXT = "Now you are an INFECTION";
constexpr int WIDEST_SIZE = 43;
constexpr int WIDEST_ROOM = 440;

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, const FontChoice& choice)
    : renderer_(renderer), fontPath_(choice.path) {
  TTF_Font* measured = font(WIDEST_SIZE);
  if (measured == nullptr) {
    throw StartupError("cannot open font \"" + fontPath_ + "\": " + TTF_GetError());
  }
  int width = 0;
  int height = 0;
  if (choice.standIn && TTF_SizeUTF8(measured, WIDEST_TEXT, &width, &height) == 0 &&
      width > WIDEST_ROOM) {
    widthScale_ = static_cast<double>(WIDEST_ROOM) / width;
  }
}

TTF_Font* TextPainter::font(int size) {
  // One face, set to each size in turn: a face per size would hold its own
  // copy of the font's tables, and texts are set seldom (they are cached).
  if (!font_) {
    font_.reset(TTF_OpenFont(fontPath_.c_str(), size));
    fontSize_ = size;
  }
  if (font_ && size != fontSize_ && TTF_SetFontSize(font_.get(), size) == 0) fontSize_ = size;
  return font_ && fontSize_ == size ? font_.get() : nullptr;
}

TextPainter::SetText TextPainter::make(const Text& text) {
  SetText set{text, nullptr, 0, 0};
  TTF_Font* face = font(text.size);
  if (face == nullptr || text.words.empty()) return set;
  const SDL_Color colour{text.colour.r, text.colour.g, text.colour.b, 255};
  SurfaceHandle surface(TTF_RenderUTF8_Blended(face, text.words.c_str(), colour));
  if (!surface) return set;
  if (widthScale_ < 1.0) {
    // Narrowed once here, not at every draw.
    const int narrow = std::max(1, static_cast<int>(surface->w * widthScale_ + 0.5));
    SurfaceHandle scaled(
        SDL_CreateRGBSurfaceWithFormat(0, narrow, surface->h, 32, surface->format->format));
    if (scaled && SDL_SoftStretchLinear(surface.get(), nullptr, scaled.get(), nullptr) == 0) {
      surface = std::move(scaled);
    }
  }
  set.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
  if (set.texture) SDL_SetTextureBlendMode(set.texture.get(), SDL_BLENDMODE_BLEND);
  set.width = surface->w;
  set.height = surface->h;
  return set;
}

const TextPainter::SetText& TextPainter::set(const Text& text) {
  auto found = std::find_if(cache_.begin(), cache_.end(),
                            [&text](const SetText& set) { return set.text == text; });
  if (found != cache_.end()) return *found;
  if (cache_.size() >= MAX_CACHED) cache_.clear();
  cache_.push_back(make(text));
  return cache_.back();
}

SDL_Rect TextPainter::place(const Text& text, int x, int y) {
  const SetText& found = set(text);
  if (!found.texture) return {x, y, 0, 0};  // nothing to show: drawing goes on without it
  return {x, y, found.width, found.height};
}

void TextPainter::draw(const Text& text, int x, int y) {
  const SetText& found = set(text);
  if (!found.texture) return;
  const SDL_Rect to{x, y, found.width, found.height};
  SDL_RenderCopy(renderer_, found.texture.get(), nullptr, &to);
}

}  // namespace pelinvort

#include "shell/sdl/text_painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <utility>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

TextPainter::TextPainter(SDL_Renderer* renderer, std::string fontPath)
    : renderer_(renderer), fontPath_(std::move(fontPath)) {
  if (font(20) == nullptr) {
    throw StartupError("cannot open font \"" + fontPath_ + "\": " + TTF_GetError());
  }
}

TTF_Font* TextPainter::font(int size) {
  auto found = fonts_.find(size);
  if (found == fonts_.end()) {
    found = fonts_.emplace(size, FontHandle(TTF_OpenFont(fontPath_.c_str(), size))).first;
  }
  return found->second.get();
}

TextPainter::SetText TextPainter::make(const Text& text) {
  SetText set{text, nullptr, 0, 0};
  TTF_Font* face = font(text.size);
  if (face == nullptr || text.words.empty()) return set;
  const SDL_Color colour{text.colour.r, text.colour.g, text.colour.b, 255};
  SurfaceHandle surface(TTF_RenderUTF8_Blended(face, text.words.c_str(), colour));
  if (!surface) return set;
  set.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
  if (set.texture) SDL_SetTextureBlendMode(set.texture.get(), SDL_BLENDMODE_BLEND);
  set.width = surface->w;
  set.height = surface->h;
  return set;
}

void TextPainter::draw(const Text& text, int x, int y) {
  auto found = std::ranges::find(cache_, text, &SetText::text);
  if (found == cache_.end()) {
    if (cache_.size() >= MAX_CACHED) cache_.clear();
    cache_.push_back(make(text));
    found = cache_.end() - 1;
  }
  if (!found->texture) return;  // nothing to show: drawing goes on without it
  const SDL_Rect to{x, y, found->width, found->height};
  SDL_RenderCopy(renderer_, found->texture.get(), nullptr, &to);
}

}  // namespace pelinvort

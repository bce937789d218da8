#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "shell/platform.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/handles.h"

namespace pelinvort {

// Sets texts in one font file, keeping it open and each set text
// while its words, size and colour stay the same.
class TextPainter {
 public:
  // Opens the font once to prove it usable; throws StartupError if not.
  // A stand-in for the face the layout was made for is narrowed so that
  // texts take about the room that face gives them.
  TextPainter(SDL_Renderer* renderer, const FontChoice& font);

  // Where `text` would be drawn at (x, y); empty when there is nothing to
  // show. Sets it, if it is not yet.
  SDL_Rect place(const Text& text, int x, int y);
  void draw(const Text& text, int x, int y);

  // Before the renderer goes, or after it lost its textures; texts are set
  // again as they are drawn.
  void dropTextures() { cache_.clear(); }
  void useRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }

 private:
  struct SetText {
    Text text;
    TextureHandle texture;
    int width = 0;
    int height = 0;
  };

  TTF_Font* font(int size);
  SetText make(const Text& text);
  const SetText& set(const Text& text);

  // A screen shows a handful of texts; more than this means words that keep
  // changing, and the old ones are not coming back.
  static constexpr std::size_t MAX_CACHED = 16;

  SDL_Renderer* renderer_;
  std::string fontPath_;
  double widthScale_ = 1.0;
  FontHandle font_;
  int fontSize_ = 0;
  std::vector<SetText> cache_;
};

}  // namespace pelinvort

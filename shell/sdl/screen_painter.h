#pragma once

#include <SDL.h>

#include <optional>
#include <span>

#include "board/geometry.h"
#include "board/picture.h"
#include "shell/platform.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/picture_cache.h"
#include "shell/sdl/text_painter.h"

namespace pelinvort {

// Everything that is drawn on a renderer's window (or, in tests, on a
// surface): the pictures, the texts, and the board's picture kept between
// frames. The kept picture is a render target in the window's own pixel
// format, so that a picture blended into it gives exactly the bits it gives
// blended into the window, and showing it is a plain copy.
class ScreenPainter {
 public:
  // `windowFormat`: the pixel format of what the renderer draws on. Throws
  // StartupError when the kept picture cannot be made.
  ScreenPainter(SDL_Renderer* renderer, Uint32 windowFormat, const FontChoice& font);

  PictureLoader& pictures() { return pictures_; }

  // Done before the next drawing on the window, and not at all when the
  // kept board covers the whole window first.
  void clear(Colour colour);
  // Straight onto the window.
  void drawPicture(Picture picture, const Rect& at);
  void drawText(const Text& text, int x, int y);
  // Into the kept picture.
  void paintCell(const Rect& cell, std::span<const Picture> stack);
  void showBoard();
  void present();

  // The renderer dropped the kept picture's contents.
  void boardLost() { lost_ = true; }
  bool takeBoardLost();

 private:
  // Points the renderer at the window and does a clear still owed to it.
  void onWindow();

  SDL_Renderer* renderer_;
  PictureCache pictures_;
  TextPainter text_;
  TextureHandle board_;
  std::optional<Colour> owedClear_;
  bool onBoard_ = false;
  bool lost_ = false;
};

}  // namespace pelinvort

#pragma once

#include <SDL.h>

#include <optional>
#include <span>
#include <vector>

#include "board/geometry.h"
#include "board/picture.h"
#include "shell/platform.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/picture_cache.h"
#include "shell/sdl/text_painter.h"

namespace pelinvort {

// What is drawn on a renderer's window (or, in tests, on a surface): the
// pictures, the texts, and the board's picture kept between frames. The
// kept picture is a render target in the window's own pixel format, so that
// a picture blended into it gives exactly the bits it gives blended into the
// window, and showing it is a plain copy.
class ScreenPainter {
 public:
  // Whether what the renderer draws on keeps its pixels from one frame to
  // the next: true for the software renderer, whose window is a picture in
  // memory; a GL back buffer is undefined after a present.
  enum class Window { keepsPixels, forgets };

  // `windowFormat`: the pixel format of what the renderer draws on. Throws
  // StartupError when the kept picture cannot be made.
  ScreenPainter(SDL_Renderer* renderer, Uint32 windowFormat, Window window, const FontChoice& font);

  PictureLoader& pictures() { return pictures_; }

  // Done before the next drawing on the window, and not at all when the
  // kept board covers the whole window first.
  void clear(Colour colour);
  // Straight onto the window.
  void drawPicture(Picture picture, const Rect& at);
  void drawText(const Text& text, int x, int y);
  // Into the kept picture.
  void paintCell(const Rect& cell, std::span<const Picture> stack);
  // The kept picture over the whole window. Where the window still shows it
  // from the frame before, only what changed since is copied: the cells
  // painted and what was drawn over it.
  void showBoard();
  void present();

  // The renderer dropped the kept picture's contents.
  void boardLost();
  bool takeBoardLost();
  // The window's pixels are gone (a new window surface).
  void windowLost() { windowShowsBoard_ = false; }

 private:
  // Points the renderer at the window and does a clear still owed to it.
  void onWindow();
  void stale(const SDL_Rect& rect);

  SDL_Renderer* renderer_;
  Window window_;
  PictureCache pictures_;
  TextPainter text_;
  TextureHandle board_;
  std::optional<Colour> owedClear_;
  bool onBoard_ = false;
  bool lost_ = false;
  // The window shows the kept picture but for the `stale_` rectangles.
  bool windowShowsBoard_ = false;
  std::vector<SDL_Rect> stale_;
};

}  // namespace pelinvort

#pragma once

#include <SDL.h>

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
// pictures, the texts, and the board's picture kept between frames.
//
// A frame's drawing on the window is written down as it comes (a clear or
// the kept board under it all, then pictures and texts over it) and done at
// the end of the frame, against what the frame before drew: only where the
// two differ is the window drawn again, and those places are what has to
// reach the display.
//
// The kept picture is a render target in the window's own pixel format, so
// that a picture blended into it gives exactly the bits it gives blended
// into the window, and showing it is a plain copy. A renderer that cannot
// keep one gets every cell drawn onto the window in every frame instead.
class ScreenPainter {
 public:
  // Whether what the renderer draws on keeps its pixels from one frame to
  // the next: true for a window's picture in memory; a GL back buffer is
  // undefined after a present.
  enum class Window { keepsPixels, forgets };
  // Whether to try keeping the board's picture in a render target.
  enum class Board { kept, drawnEachFrame };

  // `windowFormat`: the pixel format of what the renderer draws on.
  ScreenPainter(SDL_Renderer* renderer, Uint32 windowFormat, Window window, const FontChoice& font,
                Board board = Board::kept);

  PictureLoader& pictures() { return pictures_; }
  bool keepsBoard() const { return board_ != nullptr; }

  // Starts the window's drawing anew: all of it `colour`.
  void clear(Colour colour);
  void drawPicture(Picture picture, const Rect& at);
  void drawText(const Text& text, int x, int y);
  // Into the kept picture; without one, onto the window.
  void paintCell(const Rect& cell, std::span<const Picture> stack);
  // The kept picture under everything drawn after it.
  void showBoard();
  // Draws the frame onto the window. Returns where the window's pixels may
  // differ from what the last call left there: nothing when the frame drew
  // what the one before drew, the whole window after a loss.
  std::span<const SDL_Rect> finishFrame();

  // The renderer dropped the kept picture's contents.
  void boardLost();
  // True once after the kept picture was lost, and always without one.
  bool takeBoardLost();
  // What the window, or the display, shows is gone: the next frame is
  // drawn and handed on whole.
  void windowLost() { windowLost_ = true; }
  // Every texture goes before the renderer that made it, or after a device
  // reset; makeTextures makes them again for `renderer`.
  void dropTextures();
  void makeTextures(SDL_Renderer* renderer);

 private:
  // One thing drawn on the window, over what was drawn before it.
  struct Layer {
    enum class Kind { fill, picture, text };
    Kind kind = Kind::fill;
    SDL_Rect at{};
    Colour colour;    // fill
    Picture picture;  // picture
    Text text;        // text, with its top-left corner at `at`
    bool operator==(const Layer& other) const;
  };
  // A frame's drawing on the window: what lies under everything, then the
  // layers in order.
  struct Scene {
    bool board = false;  // the kept picture; else `colour`
    Colour colour;
    std::vector<Layer> layers;
  };

  void makeBoard();
  void offBoard();
  void changed(const SDL_Rect& rect);
  void draw(const SDL_Rect* within);
  void drawLayer(const Layer& layer);

  SDL_Renderer* renderer_;
  Uint32 format_;
  Window window_;
  Board keeping_;
  PictureCache pictures_;
  TextPainter text_;
  TextureHandle board_;
  bool onBoard_ = false;
  bool lost_ = false;
  bool windowLost_ = true;
  Scene shown_;
  Scene next_;
  std::vector<SDL_Rect> cellsPainted_;  // in the kept picture since the last frame
  std::vector<SDL_Rect> changed_;
};

}  // namespace pelinvort

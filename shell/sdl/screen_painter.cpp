#include "shell/sdl/screen_painter.h"

#include <string>
#include <utility>

#include "board/board.h"
#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

constexpr SDL_Rect WHOLE{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

// More than this many pieces to copy, and one copy of everything is cheaper.
constexpr std::size_t MOST_PIECES = 64;

TextureHandle makeBoardPicture(SDL_Renderer* renderer, Uint32 format) {
  if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_RGB888;
  TextureHandle board(
      SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, SCREEN_WIDTH, SCREEN_HEIGHT));
  if (!board) {
    throw StartupError(std::string("cannot keep the board's picture: ") + SDL_GetError());
  }
  // Shown by copying, never blended onto what is under it.
  SDL_SetTextureBlendMode(board.get(), SDL_BLENDMODE_NONE);
  return board;
}

}  // namespace

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, Uint32 windowFormat, Window window,
                             const FontChoice& font)
    : renderer_(renderer),
      window_(window),
      pictures_(renderer),
      text_(renderer, font),
      board_(makeBoardPicture(renderer, windowFormat)) {
  stale_.reserve(MOST_PIECES + 1);
}

void ScreenPainter::onWindow() {
  if (onBoard_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    onBoard_ = false;
  }
  if (owedClear_) {
    SDL_SetRenderDrawColor(renderer_, owedClear_->r, owedClear_->g, owedClear_->b, 255);
    SDL_RenderClear(renderer_);
    owedClear_.reset();
    windowShowsBoard_ = false;
  }
}

void ScreenPainter::stale(const SDL_Rect& rect) {
  if (!windowShowsBoard_) return;
  SDL_Rect inside;
  if (SDL_IntersectRect(&rect, &WHOLE, &inside) == SDL_FALSE) return;
  if (stale_.size() >= MOST_PIECES) {
    windowShowsBoard_ = false;
    return;
  }
  stale_.push_back(inside);
}

void ScreenPainter::clear(Colour colour) {
  owedClear_ = colour;
}

void ScreenPainter::drawPicture(Picture picture, const Rect& at) {
  onWindow();
  const SDL_Rect to{at.x, at.y, at.w, at.h};
  SDL_RenderCopy(renderer_, pictures_.texture(picture), nullptr, &to);
  stale(to);
}

void ScreenPainter::drawText(const Text& text, int x, int y) {
  onWindow();
  stale(text_.draw(text, x, y));
}

void ScreenPainter::paintCell(const Rect& cell, std::span<const Picture> stack) {
  if (!onBoard_) {
    SDL_SetRenderTarget(renderer_, board_.get());
    onBoard_ = true;
  }
  const SDL_Rect to{cell.x, cell.y, cell.w, cell.h};
  SDL_SetRenderDrawColor(renderer_, BLACK.r, BLACK.g, BLACK.b, 255);
  SDL_RenderFillRect(renderer_, &to);
  for (Picture picture : stack) SDL_RenderCopy(renderer_, pictures_.texture(picture), nullptr, &to);
  stale(to);
}

void ScreenPainter::showBoard() {
  owedClear_.reset();  // every pixel is the kept picture's after this
  onWindow();
  if (window_ == Window::keepsPixels && windowShowsBoard_) {
    for (const SDL_Rect& piece : stale_) SDL_RenderCopy(renderer_, board_.get(), &piece, &piece);
  } else {
    SDL_RenderCopy(renderer_, board_.get(), nullptr, nullptr);
  }
  stale_.clear();
  windowShowsBoard_ = true;
}

void ScreenPainter::present() {
  onWindow();
  SDL_RenderPresent(renderer_);
  // A GL back buffer holds nothing known after the swap.
  if (window_ == Window::forgets) windowShowsBoard_ = false;
}

void ScreenPainter::boardLost() {
  lost_ = true;
  windowShowsBoard_ = false;
}

bool ScreenPainter::takeBoardLost() {
  return std::exchange(lost_, false);
}

}  // namespace pelinvort

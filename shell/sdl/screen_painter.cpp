/*
 * Board cells are painted into the kept texture at once, while drawing for the window is queued as
 * layers in next_ and carried out by finishFrame. That step compares next_ with shown_, adds the
 * cells painted since the last frame, redraws the differing rectangles and returns them. Without a
 * kept texture, cells are queued as layers too and go through the same comparison. finishFrame
 * leaves the queue filled, so a new frame has to begin with clear, or with showBoard when there is
 * a kept texture.
 */
#include "shell/sdl/screen_painter.h"

#include <algorithm>
#include <utility>

namespace pelinvort {

namespace {

constexpr SDL_Rect WHOLE{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

// More than this many pieces to draw and hand on, and one of everything is
// cheaper.
constexpr std::size_t MOST_PIECES = 64;

bool same(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

bool ScreenPainter::Layer::operator==(const Layer& other) const {
  if (kind != other.kind || !same(at, other.at)) return false;
  switch (kind) {
    case Kind::fill:
      return colour == other.colour;
    case Kind::picture:
      return picture == other.picture;
    case Kind::text:
      return text == other.text;
  }
  return false;
}

ScreenPainter::ScreenPainter(SDL_Renderer* renderer, Uint32 windowFormat, Window window,
                             const FontChoice& font, Board board)
    : renderer_(renderer),
      format_(windowFormat == SDL_PIXELFORMAT_UNKNOWN ? Uint32{SDL_PIXELFORMAT_RGB888}
                                                      : windowFormat),
      window_(window),
      keeping_(board),
      pictures_(renderer),
      text_(renderer, font) {
  makeBoard();
  changed_.reserve(MOST_PIECES + 1);
}

// Every failure leaves board_ null, which the other methods take as the sign to draw cells as
// layers. A new target holds no cells yet, so they all have to be painted again.
void ScreenPainter::makeBoard() {
  board_.reset();
  if (keeping_ != Board::kept) return;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 ||
      (info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) {
    return;
  }
  board_.reset(
      SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, SCREEN_WIDTH, SCREEN_HEIGHT));
  // Shown by copying, never blended onto what is under it.
  if (board_) SDL_SetTextureBlendMode(board_.get(), SDL_BLENDMODE_NONE);
}

// Window drawing and the release of board_ both need the target set back first; otherwise the
// frame would land in the kept texture.
void ScreenPainter::offBoard() {
  if (!onBoard_) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  onBoard_ = false;
}

void ScreenPainter::clear(Colour colour) {
  next_.board = false;
  next_.colour = colour;
  next_.layers.clear();
}

void ScreenPainter::drawPicture(Picture picture, const Rect& at) {
  Layer layer;
  layer.kind = Layer::Kind::picture;
  layer.at = {at.x, at.y, at.w, at.h};
  layer.picture = picture;
  next_.layers.push_back(std::move(layer));
}

void ScreenPainter::drawText(const Text& text, int x, int y) {
  // Placing the text also measures it, and that size later decides which pixels count as changed.
  const SDL_Rect at = text_.place(text, x, y);
  if (at.w <= 0 || at.h <= 0) return;
  Layer layer;
  layer.kind = Layer::Kind::text;
  layer.at = at;
  layer.text = text;
  next_.layers.push_back(std::move(layer));
}

void ScreenPainter::paintCell(const Rect& cell, std::span<const Picture> stack) {
  if (!board_) {
    // The black fill hides whatever lies under the cell, as it does in the kept texture, so
    // transparent parts of the stack look the same either way.
    Layer black;
    black.kind = Layer::Kind::fill;
    black.at = {cell.x, cell.y, cell.w, cell.h};
    black.colour = BLACK;
    next_.layers.push_back(std::move(black));
    for (Picture picture : stack) drawPicture(picture, cell);
    return;
  }
  if (!onBoard_) {
    SDL_SetRenderTarget(renderer_, board_.get());
    onBoard_ = true;
  }
  const SDL_Rect to{cell.x, cell.y, cell.w, cell.h};
  SDL_SetRenderDrawColor(renderer_, BLACK.r, BLACK.g, BLACK.b, 255);
  SDL_RenderFillRect(renderer_, &to);
  for (Picture picture : stack) SDL_RenderCopy(renderer_, pictures_.texture(picture), nullptr, &to);
  cellsPainted_.push_back(to);
}

void ScreenPainter::showBoard() {
  // Without a kept picture the cells were drawn onto the window themselves.
  if (!board_) return;
  next_.board = true;
  // The board covers the whole window, so layers queued earlier would be hidden anyway.
  next_.layers.clear();
}

// Clips to the window and skips what a known piece already covers. In a 480-pixel-wide window, x
// 470 with width 20 becomes width 10. Pieces that partly overlap both stay.
void ScreenPainter::changed(const SDL_Rect& rect) {
  SDL_Rect inside;
  if (SDL_IntersectRect(&rect, &WHOLE, &inside) == SDL_FALSE) return;
  for (const SDL_Rect& known : changed_) {
    if (contains(known, inside)) return;
  }
  changed_.push_back(inside);
}

std::span<const SDL_Rect> ScreenPainter::finishFrame() {
  offBoard();
  changed_.clear();
  bool whole = windowLost_ || window_ == Window::forgets || next_.board != shown_.board ||
               (!next_.board && next_.colour != shown_.colour);
  if (!whole) {
    if (next_.board) {
      for (const SDL_Rect& cell : cellsPainted_) changed(cell);
    }
    // A pixel that no differing layer covers, before or now, is covered by
    // the same layers in the same order as before: it stays as it is.
    const std::vector<Layer>& before = shown_.layers;
    const std::vector<Layer>& now = next_.layers;
    // Layers are paired by position, so one inserted at the front makes the later ones differ too.
    // A moved layer adds its old place, to uncover what was beneath, and its new one.
    for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
      const bool old = i < before.size();
      const bool fresh = i < now.size();
      if (old && fresh && before[i] == now[i]) continue;
      if (old) changed(before[i].at);
      if (fresh) changed(now[i].at);
    }
    // 64 pieces are still drawn singly; the 65th turns the frame into one full redraw.
    whole = changed_.size() > MOST_PIECES;
  }
  cellsPainted_.clear();
  if (whole) {
    changed_.assign(1, WHOLE);
    draw(nullptr);
  } else {
    // Each piece is rebuilt from the background up, so blended layers are not applied twice where
    // pieces overlap.
    for (const SDL_Rect& piece : changed_) draw(&piece);
  }
  SDL_RenderFlush(renderer_);
  shown_ = next_;
  windowLost_ = false;
  return changed_;
}

void ScreenPainter::draw(const SDL_Rect* within) {
  if (within != nullptr) SDL_RenderSetClipRect(renderer_, within);
  if (next_.board) {
    // Board and window have the same size, so one rectangle serves as source and destination.
    SDL_RenderCopy(renderer_, board_.get(), within, within);
  } else {
    const Colour c = next_.colour;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    if (within != nullptr) {
      // SDL_RenderClear ignores the clip rectangle and would wipe the pixels outside this piece.
      SDL_RenderFillRect(renderer_, within);
    } else {
      SDL_RenderClear(renderer_);
    }
  }
  for (const Layer& layer : next_.layers) {
    if (within == nullptr || SDL_HasIntersection(&layer.at, within) == SDL_TRUE) drawLayer(layer);
  }
  if (within != nullptr) SDL_RenderSetClipRect(renderer_, nullptr);
}

void ScreenPainter::drawLayer(const Layer& layer) {
  switch (layer.kind) {
    case Layer::Kind::fill:
      SDL_SetRenderDrawColor(renderer_, layer.colour.r, layer.colour.g, layer.colour.b, 255);
      SDL_RenderFillRect(renderer_, &layer.at);
      break;
    case Layer::Kind::picture:
      SDL_RenderCopy(renderer_, pictures_.texture(layer.picture), nullptr, &layer.at);
      break;
    case Layer::Kind::text:
      text_.draw(layer.text, layer.at.x, layer.at.y);
      break;
  }
}

void ScreenPainter::boardLost() {
  lost_ = true;
}

bool ScreenPainter::takeBoardLost() {
  // The exchange comes first, so the flag is reset even when there is no board.
  return std::exchange(lost_, false) || !board_;
}

void ScreenPainter::dropTextures() {
  offBoard();
  board_.reset();
  pictures_.dropTextures();
  text_.dropTextures();
}

void ScreenPainter::makeTextures(SDL_Renderer* renderer) {
  // renderer_ must be replaced before makeBoard, which creates its texture on it.
  renderer_ = renderer;
  pictures_.makeTextures(renderer);
  text_.useRenderer(renderer);
  makeBoard();
  lost_ = true;
  windowLost_ = true;
}

}  // namespace pelinvort

// The game's per-frame platform work with no game rules, built from the
// game's own parts: the same libraries' start-up, window, renderer choice,
// picture cache, font and texts, events, trace and frame cap. Only the
// drawing differs: where the game paints the cells that changed into a kept
// board picture and sends the display only what changed, the floor draws a
// board like a fresh deal anew, every tile, in every game-stage frame, and
// sends the whole window. Comparing the game with it tells what the rules
// and the game's way of drawing add or save.
// PELINVORT_FLOOR_TILES=none makes it the limit: everything but the tiles
// (clear, text, present, trace line, cap), the least a game frame can cost.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "board/picture.h"
#include "shell/desktop/frame_cap.h"
#include "shell/desktop/move_trace.h"
#include "shell/platform.h"
#include "shell/sdl/events.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/libraries.h"
#include "shell/sdl/picture_cache.h"
#include "shell/sdl/startup_error.h"
#include "shell/sdl/text_painter.h"
#include "shell/sdl/window_screen.h"

namespace pelinvort {
namespace {

struct Copy {
  Picture picture;
  SDL_Rect to;
};

// A board like a fresh deal: the player, then every cell (nine in eleven
// the block, one each the falling block and the virus), then five crystals
// over it: 198 copies.
std::vector<Copy> freshDeal(const Pictures& p) {
  std::vector<Copy> copies;
  copies.push_back({p.player, {CELL, CELL, CELL, CELL}});
  for (int x = 0; x < SCREEN_WIDTH / CELL; ++x) {
    for (int y = 0; y < SCREEN_HEIGHT / CELL; ++y) {
      const int draw = (x * 12 + y) % 11;
      const Picture picture = draw <= 8 ? p.block : draw == 9 ? p.virus : p.physBlock;
      copies.push_back({picture, {x * CELL, y * CELL, CELL, CELL}});
    }
  }
  for (int i = 0; i < 5; ++i) {
    copies.push_back({p.crystal, {(i * 7 % 16) * CELL, (i * 5 % 12) * CELL, CELL, CELL}});
  }
  return copies;
}

bool envIs(const char* name, const char* value) {
  const char* set = SDL_getenv(name);
  return set != nullptr && std::string(set) == value;
}

void run(MoveTrace& trace) {
  const Libraries libraries;
  const WindowHandle window(SDL_CreateWindow("Pelinvort floor", SDL_WINDOWPOS_UNDEFINED,
                                             SDL_WINDOWPOS_UNDEFINED, SCREEN_SIZE.width,
                                             SCREEN_SIZE.height, 0));
  if (!window) throw StartupError(std::string("cannot open the window: ") + SDL_GetError());
  WindowScreen screen(window.get());
  SDL_Renderer* r = screen.renderer();
  // Every frame sent whole, as a program that draws everything anew would.
  constexpr SDL_Rect whole{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

  PictureCache cache(r);
  const std::vector<Copy> board = freshDeal(loadPictures(cache));
  TextPainter texts(r, findFont("impact"));
  const Text score{"score: 0", 20, BLUE};

  // Read once, so the limit runs the floor's very code but for the copies.
  const bool drawTiles = !envIs("PELINVORT_FLOOR_TILES", "none");
  // PELINVORT_FLOOR_CAP=sdl_delay swaps in the common millisecond cap
  // (SDL_GetTicks and SDL_Delay), to compare caps with the same measurement.
  const bool sdlDelayCap = envIs("PELINVORT_FLOOR_CAP", "sdl_delay");
  const auto periodMs = static_cast<Uint32>(FRAME_PERIOD.count());
  FrameCap cap(FRAME_PERIOD);
  Uint32 frameStartTicks = SDL_GetTicks();

  bool running = true;
  bool inGame = false;
  int moves = 0;
  while (running) {
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent) != 0) {
      const Event event = translate(sdlEvent);
      if (event.type == Event::Type::quit) running = false;
      if (event.type != Event::Type::keyDown) continue;
      if (event.key == Key::space) inGame = true;
      if (inGame && event.key != Key::space && event.key != Key::other) ++moves;
    }
    SDL_SetRenderDrawColor(r, BLACK.r, BLACK.g, BLACK.b, 255);
    SDL_RenderClear(r);
    if (inGame) {
      trace.write(moves);
      if (drawTiles) {
        for (const Copy& copy : board)
          SDL_RenderCopy(r, cache.texture(copy.picture), nullptr, &copy.to);
      }
      texts.draw(score, 320, 90);
    }
    SDL_RenderFlush(r);
    screen.show({&whole, 1});
    if (sdlDelayCap) {
      const Uint32 spent = SDL_GetTicks() - frameStartTicks;
      if (spent < periodMs) SDL_Delay(periodMs - spent);
      frameStartTicks = SDL_GetTicks();
    } else {
      cap.wait();
    }
  }
}

}  // namespace
}  // namespace pelinvort

int main() {
  using namespace pelinvort;
  ignoreBrokenPipes();
  try {
    // Outlives the window, as in the game.
    MoveTrace trace(STDOUT_FILENO);
    run(trace);
    trace.finish();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelinvort_floor: %s\n", error.what());
    return 1;
  }
}

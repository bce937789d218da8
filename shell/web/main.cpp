#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "board/random_source.h"
#include "shell/frame_cap.h"
#include "shell/game_state.h"
#include "shell/timer_pace.h"
#include "shell/web/web_platform.h"

namespace {

using namespace pelinvort;

// The page's own handler, if it has one: the failed start in words on the
// page, not a blank canvas.
EM_JS(void, showStartupError, (const char* line), {
  if (Module.onStartupError) Module.onStartupError(UTF8ToString(line));
});

// For the page's readers: when the first frame was shown.
EM_JS(void, tellFirstFrame, (), {
  if (Module.onFirstFrame) Module.onFirstFrame();
});

// A browser's timer calls a little after the time asked for, and later still
// while the page paints; the pace asks early by as much, and spins at most
// this long.
constexpr double MAX_SPIN_MS = 2.0;

// Everything the page's game holds, from start-up until the page goes.
struct PageGame {
  WebPlatform platform;
  SeededRandom random{freshSeed()};
  Game game{platform.pictures(), random};
  TimerPace pace{1000.0 / FPS, MAX_SPIN_MS};  // on emscripten_get_now's clock
  bool shown = false;
};

// The browser calls this from a timer; as on the desktop, a frame starts no
// sooner than one period after the one before.
void frame(void* data) {
  auto* page = static_cast<PageGame*>(data);
  TimerPace& pace = page->pace;
  double now = emscripten_get_now();
  if (!pace.startsSoon(now)) {
    emscripten_set_timeout(frame, pace.delay(now), page);
    return;
  }
  while (now < pace.startTime()) now = emscripten_get_now();
  pace.start(now);
  runFrame(page->game, page->platform);
  if (!page->shown) {
    page->shown = true;
    tellFirstFrame();
  }
  if (!page->game.state.running) {
    delete page;
    return;
  }
  emscripten_set_timeout(frame, pace.delay(emscripten_get_now()), page);
}

}  // namespace

int main() {
  // The game's keys are those aimed at the canvas, not the whole window's:
  // page.js filters those further, ahead of SDL.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  try {
    auto page = std::make_unique<PageGame>();
    frame(page.release());
    return 0;
  } catch (const std::exception& error) {
    const std::string line = std::string("pelinvort: ") + error.what();
    std::fprintf(stderr, "%s\n", line.c_str());
    showStartupError(line.c_str());
    return 1;
  }
}

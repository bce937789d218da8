#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "board/random_source.h"
#include "shell/game_state.h"
#include "shell/sdl/sdl_platform.h"

namespace {

using namespace pelinvort;

// The page's own handler, if it has one: the failed start in words on the
// page, not a blank canvas.
EM_JS(void, showStartupError, (const char* line), {
  if (Module.onStartupError) Module.onStartupError(UTF8ToString(line));
});

// For the page, which hides its loading line then.
EM_JS(void, tellFirstFrame, (), {
  if (Module.onFirstFrame) Module.onFirstFrame();
});

// For a reader of the page (the one the tests and benches add,
// tests/harness/page_reader.js): when each frame started, and that it is
// done. A player's page sets neither.
EM_JS(void, tellFrameStart, (double now), {
  if (Module.onFrameStart) Module.onFrameStart(now);
});

EM_JS(void, tellFrameEnd, (), {
  if (Module.onFrameEnd) Module.onFrameEnd();
});

// How far apart the page's clock's readings are: some browsers count whole
// milliseconds, or round to a coarser step with some jitter.
EM_JS(double, clockStep, (), {
  let step = Infinity;
  for (let seen = 0, last = performance.now(); seen < 3;) {
    const now = performance.now();
    if (now != last) {
      step = Math.min(step, now - last);
      last = now;
      ++seen;
    }
  }
  return step;
});

constexpr double PERIOD_MS = 1000.0 / FPS;

// Everything the page's game holds, from start-up until the page goes.
struct PageGame {
  SdlPlatform platform;
  SeededRandom random{freshSeed()};
  Game game{platform.pictures(), random};
  // A timer's call that reads this close before the start is on time: the
  // clock rounds, the timer does not call early.
  double onTime = clockStep();
  double nextStart = 0;
  bool shown = false;
  // A frame's timer that found the page hidden: the next comes once it shows.
  bool resting = false;
};

void frame(void* data);

bool pageHidden() {
  EmscriptenVisibilityChangeEvent seen;
  return emscripten_get_visibility_status(&seen) == EMSCRIPTEN_RESULT_SUCCESS && seen.hidden;
}

EM_BOOL shownAgain(int, const EmscriptenVisibilityChangeEvent* event, void* data) {
  auto* page = static_cast<PageGame*>(data);
  if (!event->hidden && page->resting) {
    page->resting = false;
    emscripten_set_timeout(frame, 0, page);
  }
  return EM_FALSE;
}

// As on the desktop, a frame starts no sooner than one period after the one
// before, with no catching up. One browser timer a frame, asked at its start
// for the rest of the period: nothing runs between frames, so the page costs
// what the frames do. A hidden page runs no frames at all (the rules count
// frames, not time): a timer that finds it hidden waits for it to show, then
// the next comes as soon as the browser can, and the frame keeps its period.
void frame(void* data) {
  auto* page = static_cast<PageGame*>(data);
  if (pageHidden()) {
    page->resting = true;
    return;
  }
  const double now = emscripten_get_now();
  if (now < page->nextStart - page->onTime) {
    emscripten_set_timeout(frame, std::ceil(page->nextStart - now), page);
    return;
  }
  page->nextStart = now + PERIOD_MS;
  // Browsers count a timer's delay in whole milliseconds, cut down.
  const long asked =
      emscripten_set_timeout(frame, std::ceil(page->nextStart - emscripten_get_now()), page);
  tellFrameStart(now);
  runFrame(page->game, page->platform);
  tellFrameEnd();
  if (!page->shown) {
    page->shown = true;
    tellFirstFrame();
  }
  if (!page->game.state.running) {
    emscripten_clear_timeout(asked);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
    delete page;
  }
}

}  // namespace

int main() {
  // The game's keys are those aimed at the canvas, not the whole window's:
  // page.js filters those further, ahead of SDL.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  try {
    auto page = std::make_unique<PageGame>();
    emscripten_set_visibilitychange_callback(page.get(), EM_FALSE, shownAgain);
    frame(page.release());
    return 0;
  } catch (const std::exception& error) {
    const std::string line = std::string("pelinvort: ") + error.what();
    std::fprintf(stderr, "%s\n", line.c_str());
    showStartupError(line.c_str());
    return 1;
  }
}

#include <SDL.h>
#include <emscripten.h>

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

// For the page's readers: when the first frame was shown.
EM_JS(void, tellFirstFrame, (), {
  if (Module.onFirstFrame) Module.onFirstFrame();
});

// For the page's own record of its frames: when each one started, and that
// it is done (the page hands its lines to the console then).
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

// The browser's timer, to call `frame(data)` after `ms` milliseconds: one
// function made once, not two closures a frame for the collector to take.
// A hidden page runs no frames at all (the rules count frames, not time): a
// call that finds it hidden waits for it to show, then comes as soon as the
// browser can, and the frame itself keeps to its period.
using Callback = void (*)(void*);
EM_JS(int, callAfter, (Callback frame, void* data, double ms), {
  if (!Module.frameTimer) {
    const run = function() {
      getWasmTableEntry(frame)(data);
    };
    let resting = false;
    Module.frameTimer = function() {
      if (document.hidden) {
        resting = true;
        return;
      }
      callUserCallback(run);
    };
    const shown = function() {
      if (document.hidden || !resting) return;
      resting = false;
      setTimeout(Module.frameTimer, 0);
    };
    document.addEventListener("visibilitychange", shown);
  }
  return setTimeout(Module.frameTimer, ms);
});

EM_JS(void, cancelCall, (int timer), { clearTimeout(timer); });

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
};

// As on the desktop, a frame starts no sooner than one period after the one
// before, with no catching up. One browser timer a frame, asked at its start
// for the rest of the period: nothing runs between frames, so the page costs
// what the frames do.
void frame(void* data) {
  auto* page = static_cast<PageGame*>(data);
  const double now = emscripten_get_now();
  if (now < page->nextStart - page->onTime) {
    callAfter(frame, page, std::ceil(page->nextStart - now));
    return;
  }
  page->nextStart = now + PERIOD_MS;
  // Browsers count a timer's delay in whole milliseconds, cut down.
  const int asked = callAfter(frame, page, std::ceil(page->nextStart - emscripten_get_now()));
  tellFrameStart(now);
  runFrame(page->game, page->platform);
  tellFrameEnd();
  if (!page->shown) {
    page->shown = true;
    tellFirstFrame();
  }
  if (!page->game.state.running) {
    cancelCall(asked);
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
    frame(page.release());
    return 0;
  } catch (const std::exception& error) {
    const std::string line = std::string("pelinvort: ") + error.what();
    std::fprintf(stderr, "%s\n", line.c_str());
    showStartupError(line.c_str());
    return 1;
  }
}

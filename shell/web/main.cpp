#include <SDL.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "board/random_source.h"
#include "shell/game_state.h"
#include "shell/web/timer_pace.h"
#include "shell/web/web_platform.h"
#include "shell/web/yield_times.h"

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

// A message the page posts to itself: the browser runs what waits (keys, a
// paint) and then calls `callback`, with no timer's least delay.
using Callback = void (*)(void*);
EM_JS(void, yieldThen, (Callback callback, void* data), {
  var yielded = Module.yielded;
  if (!yielded) {
    yielded = Module.yielded = {channel : new MessageChannel(), call : 0, arg : 0};
    yielded.channel.port1.onmessage = function() {
      callUserCallback(function() { getWasmTableEntry(yielded.call)(yielded.arg); });
    };
  }
  yielded.call = callback;
  yielded.arg = data;
  yielded.channel.port2.postMessage(0);
});

// How far apart the page's clock's readings are: some browsers count whole
// milliseconds.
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

// A wait of any fraction of a millisecond, where the browser has one: the
// timeout of Atomics.waitAsync on a cell no one notifies. Its memory is
// shared memory, which some browsers give only to isolated pages.
EM_JS(bool, makePreciseWait, (), {
  try {
    if (typeof Atomics.waitAsync != "function") return false;
    const memory = new WebAssembly.Memory({initial : 1, maximum : 1, shared : true});
    Module.waitCell = new Int32Array(memory.buffer);
    return Atomics.waitAsync(Module.waitCell, 0, 0, 1).async;
  } catch (error) {
    return false;
  }
});

EM_JS(void, waitThen, (Callback callback, void* data, double ms), {
  Atomics.waitAsync(Module.waitCell, 0, 0, ms).value.then(function() {
    callUserCallback(function() { getWasmTableEntry(callback)(data); });
  });
});

// A clock whose readings are this far apart or less counts finely enough
// for a wait of fractions of a millisecond.
constexpr double PRECISE_STEP = 0.2;

// Everything the page's game holds, from start-up until the page goes.
struct PageGame {
  WebPlatform platform;
  SeededRandom random{freshSeed()};
  Game game{platform.pictures(), random};
  // A wait finer than the clock could not tell when it is over. On
  // emscripten_get_now's clock.
  double step = clockStep();
  bool precise = step <= PRECISE_STEP && makePreciseWait();
  TimerPace pace{1000.0 / FPS, !precise, step > PRECISE_STEP ? step : 0};
  YieldTimes yields;
  double yieldedAt = 0;
  bool shown = false;
};

void fromTimer(void* data);
void fromYield(void* data);

// As on the desktop, a frame starts no sooner than one period after the one
// before; between frames the browser's timer and yields call this.
void step(PageGame* page, bool byTimer) {
  TimerPace& pace = page->pace;
  for (;;) {
    const double now = emscripten_get_now();
    switch (pace.next(now, byTimer)) {
      case TimerPace::Step::YIELD:
        if (!page->yields.yieldNow()) {
          while (emscripten_get_now() == now) {
          }
          byTimer = false;
          continue;
        }
        page->yieldedAt = now;
        yieldThen(fromYield, page);
        return;
      case TimerPace::Step::TIMER:
        if (page->precise) {
          waitThen(fromTimer, page, pace.delay());
        } else {
          emscripten_set_timeout(fromTimer, pace.delay(), page);
        }
        return;
      case TimerPace::Step::START: {
        pace.start(now);
        // The timer asked for the next frame before this one runs, where
        // that lands closer to its start.
        long asked = 0;
        if (pace.asksAtStart() && pace.next(now, byTimer) == TimerPace::Step::TIMER) {
          asked = emscripten_set_timeout(fromTimer, pace.delay(), page);
        }
        runFrame(page->game, page->platform);
        pace.ran(emscripten_get_now());
        if (!page->shown) {
          page->shown = true;
          tellFirstFrame();
        }
        if (!page->game.state.running) {
          if (asked) emscripten_clear_timeout(asked);
          delete page;
          return;
        }
        if (asked) return;
        break;  // and on to the wait for the next frame
      }
    }
  }
}

void fromTimer(void* data) {
  step(static_cast<PageGame*>(data), true);
}
void fromYield(void* data) {
  auto* page = static_cast<PageGame*>(data);
  page->yields.add(emscripten_get_now() - page->yieldedAt);
  step(page, false);
}
void frame(void* data) {
  step(static_cast<PageGame*>(data), false);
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

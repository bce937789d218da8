#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "board/random_source.h"
#include "shell/frame_cap.h"
#include "shell/game_state.h"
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

constexpr double PERIOD_MS = 1000.0 / FPS;
// The browser's timers count whole milliseconds and may fire a little
// early; the last stretch to a frame's start is spun, never more than this.
constexpr double MAX_SPIN_MS = 2.0;

// Everything the page's game holds, from start-up until the page goes.
struct PageGame {
  WebPlatform platform;
  SeededRandom random{freshSeed()};
  Game game{platform.pictures(), random};
  double nextStart = 0;  // ms, emscripten_get_now's clock
  bool shown = false;
};

// The browser calls this from a timer; as on the desktop, a frame starts no
// sooner than one period after the one before, with no catching up.
void frame(void* data) {
  auto* page = static_cast<PageGame*>(data);
  double now = emscripten_get_now();
  if (page->nextStart - now > MAX_SPIN_MS) {
    emscripten_set_timeout(frame, page->nextStart - now, page);
    return;
  }
  while (now < page->nextStart) now = emscripten_get_now();
  page->nextStart = now + PERIOD_MS;
  runFrame(page->game, page->platform);
  if (!page->shown) {
    page->shown = true;
    tellFirstFrame();
  }
  if (!page->game.state.running) {
    delete page;
    return;
  }
  // Rounded down to whole milliseconds by the browser: the call comes at
  // the start or up to a millisecond before it, and the spin above meets it.
  emscripten_set_timeout(frame, page->nextStart - emscripten_get_now(), page);
}

}  // namespace

int main() {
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

#include <exception>

#include "board/random_source.h"
#include "shell/desktop/standard_streams.h"
#include "shell/game_state.h"
#include "shell/sdl/sdl_platform.h"

// SDL's own entry point calls this one on Windows, and wants the arguments.
int main(int, char*[]) {
  using namespace pelinvort;
  prepareStandardStreams();
  try {
    // Its move counts go out through the trace (frame_end.cpp), which
    // finishes when the platform goes, after the window.
    SdlPlatform platform;
    SeededRandom random(freshSeed());
    Game game(platform.pictures(), random);
    while (game.state.running) runFrame(game, platform);
    return 0;
  } catch (const std::exception& error) {
    tellStartupError(error);
    return 1;
  }
}

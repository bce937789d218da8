#include <unistd.h>

#include <exception>

#include "board/random_source.h"
#include "shell/desktop/desktop_platform.h"
#include "shell/desktop/move_trace.h"
#include "shell/desktop/standard_streams.h"
#include "shell/game_state.h"

// SDL's own entry point calls this one on Windows, and wants the arguments.
int main(int, char*[]) {
  using namespace pelinvort;
  prepareStandardStreams();
  try {
    // Outlives the window: the lines a slow reader has not taken yet are
    // written after the window has gone, as any program's output is.
    MoveTrace trace(STDOUT_FILENO);
    {
      DesktopPlatform platform(trace);
      SeededRandom random(freshSeed());
      Game game(platform.pictures(), random);
      while (game.state.running) runFrame(game, platform);
    }
    trace.finish();
    return 0;
  } catch (const std::exception& error) {
    tellStartupError(error);
    return 1;
  }
}

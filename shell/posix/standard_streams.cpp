#include "shell/desktop/standard_streams.h"

#include <cstdio>

#include "shell/desktop/move_trace.h"

namespace pelinvort {

// A reader that closes the pipe must not kill the game.
void prepareStandardStreams() {
  ignoreBrokenPipes();
}

void tellStartupError(const std::exception& error) {
  std::fprintf(stderr, "pelinvort: %s\n", error.what());
}

}  // namespace pelinvort

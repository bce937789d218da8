#include "shell/desktop/standard_streams.h"

#include "shell/desktop/move_trace.h"

namespace pelinvort {

// A reader that closes the pipe must not kill the game.
void prepareStandardStreams() {
  ignoreBrokenPipes();
}

}  // namespace pelinvort

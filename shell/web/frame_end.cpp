#include "shell/sdl/frame_end.h"

#include <emscripten.h>

namespace pelinvort {

namespace {

// A line to the page's handler of standard output as it is: one call, not the
// C library's stream and Emscripten's terminal a character at a time.
EM_JS(void, printLine, (int moves), { out(String(moves)); });

}  // namespace

// A page never blocks on its output: each line goes to the page at once.
struct MoveOutput::Way {};

MoveOutput::MoveOutput() = default;
MoveOutput::~MoveOutput() = default;

void MoveOutput::write(int moves) {
  printLine(moves);
}

// The browser's timer paces the frames (main.cpp): a frame does not wait.
struct FramePace::Way {};

FramePace::FramePace() = default;
FramePace::~FramePace() = default;

void FramePace::wait() {}

}  // namespace pelinvort

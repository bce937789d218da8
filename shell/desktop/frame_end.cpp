#include "shell/sdl/frame_end.h"

#include <unistd.h>

#include "shell/desktop/frame_cap.h"
#include "shell/desktop/move_trace.h"

namespace pelinvort {

// The desktop's move counts go out through the trace's own thread.
struct MoveOutput::Way {
  MoveTrace trace{STDOUT_FILENO};
};

MoveOutput::MoveOutput() : way_(std::make_unique<Way>()) {}
// The trace finishes as it goes: what is kept is written first.
MoveOutput::~MoveOutput() = default;

void MoveOutput::write(int moves) {
  way_->trace.write(moves);
}

// The desktop's loop waits for the frame cap.
struct FramePace::Way {
  FrameCap cap;
};

FramePace::FramePace() : way_(std::make_unique<Way>()) {}
FramePace::~FramePace() = default;

void FramePace::wait() {
  way_->cap.wait();
}

}  // namespace pelinvort

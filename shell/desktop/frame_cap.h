#pragma once

#include <chrono>

#include "shell/desktop/frame_wait.h"
#include "shell/game_state.h"

namespace pelinvort {

// The period of the frame cap, from the game's pace.
inline constexpr std::chrono::milliseconds FRAME_PERIOD{1000 / FPS};

// Holds a loop to at most one pass per period: wait() returns no sooner than
// one period after the previous return (or the construction), and as close
// to it as the platform allows. It sleeps to shortly before the deadline and
// spins the last stretch; a pass that overran starts the next one at once,
// with no catching up.
class FrameCap {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FrameCap(Clock::duration period = FRAME_PERIOD);

  // Returns the time the next pass starts, as the cap read it.
  Clock::time_point wait();

 private:
  Clock::duration period_;
  Clock::time_point frameStart_;
  // How long before the deadline the sleep ends: follows the sleeps' usual
  // lateness on this machine, so the spin stays short.
  Clock::duration margin_;
};

}  // namespace pelinvort

#pragma once

#include <algorithm>
#include <chrono>
#include <utility>

#include "shell/desktop/frame_wait.h"
#include "shell/game_state.h"

namespace pelinvort {

// The period of the frame cap, from the game's pace.
inline constexpr std::chrono::milliseconds FRAME_PERIOD{1000 / FPS};

// Holds a loop to at most one pass per period: wait() returns no sooner than
// one period after the previous return (or the construction), and as close
// to it as the platform allows. It sleeps to shortly before the deadline, by
// a margin that follows how late the sleeps wake up, and finishes as the
// system says: a spin through the last stretch, or a sleep for the rest. A
// pass that overran starts the next one at once, with no catching up.
//
// `System` is what it waits with: FrameWait, or a test's fake with the same
// now(), sleepUntil(), yield() and finish().
template <class System>
class BasicFrameCap {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BasicFrameCap(Clock::duration period = FRAME_PERIOD, System system = System())
      : system_(std::move(system)), period_(period), frameStart_(system_.now()) {}

  // Returns the time the next pass starts, as the cap read it.
  Clock::time_point wait();

 private:
  static constexpr Clock::duration STEP = std::chrono::microseconds(4);
  // A spin costs CPU for as long as the margin: it is kept to the median
  // lateness, and half the frames start a little late instead.
  static constexpr Clock::duration MIN_SPIN_MARGIN = std::chrono::microseconds(20);
  // A second sleep costs a frame started late by a whole wake-up's lateness:
  // the margin is kept to a low quantile of the lateness, where one wake-up
  // in EARLY_STEPS + 1 comes before the deadline.
  static constexpr int EARLY_STEPS = 9;
  // A wake-up later than this is a hiccup of the machine, not something the
  // margin should be sized for.
  static constexpr Clock::duration MAX_MARGIN = std::chrono::milliseconds(2);

  void steer(Clock::time_point wakeTarget, Clock::time_point woke, Clock::time_point deadline);

  System system_;
  Clock::duration period_;
  Clock::time_point frameStart_;
  // How long before the deadline the sleep ends.
  Clock::duration margin_ = std::chrono::microseconds(500);
};

template <class System>
typename BasicFrameCap<System>::Clock::time_point BasicFrameCap<System>::wait() {
  const Clock::time_point deadline = frameStart_ + period_;
  Clock::time_point now = system_.now();
  if (now < deadline - margin_) {
    const Clock::time_point wakeTarget = deadline - margin_;
    system_.sleepUntil(wakeTarget);
    now = system_.now();
    steer(wakeTarget, now, deadline);
  }
  if (system_.finish() == Finish::SPIN) {
    while (now < deadline) {
      system_.yield();
      now = system_.now();
    }
  } else {
    while (now < deadline) {
      system_.sleepUntil(deadline);
      now = system_.now();
    }
  }
  // An overrun frame ends here too: the next one is timed from now.
  frameStart_ = now;
  return now;
}

// The steps settle the margin on an idle machine (cap_bench,
// docs/figures/cap_bench.md); on a busy one, where wake-ups come late by more
// than a margin can cover, no margin buys pacing, and the cap only keeps from
// starting frames early.
template <class System>
void BasicFrameCap<System>::steer(Clock::time_point wakeTarget, Clock::time_point woke,
                                  Clock::time_point deadline) {
  if (system_.finish() == Finish::SPIN) {
    margin_ += woke - wakeTarget > margin_ ? STEP : -STEP;
    margin_ = std::clamp(margin_, MIN_SPIN_MARGIN, MAX_MARGIN);
  } else {
    margin_ += woke < deadline ? -EARLY_STEPS * STEP : STEP;
    margin_ = std::clamp(margin_, Clock::duration::zero(), MAX_MARGIN);
  }
}

extern template class BasicFrameCap<FrameWait>;

// The game's cap, on the system's own clock and sleep.
using FrameCap = BasicFrameCap<FrameWait>;

}  // namespace pelinvort

#include "shell/desktop/frame_cap.h"

#include <algorithm>
#include <thread>

namespace pelinvort {

namespace {

using std::chrono::microseconds;

constexpr FrameCap::Clock::duration MARGIN_STEP = microseconds(4);
constexpr FrameCap::Clock::duration MIN_MARGIN = microseconds(20);
// A wake-up later than this is a hiccup of the machine, not something the
// spin should be sized for.
constexpr FrameCap::Clock::duration MAX_MARGIN = microseconds(2000);

}  // namespace

FrameCap::FrameCap(Clock::duration period)
    : period_(period), frameStart_(Clock::now()), margin_(microseconds(500)) {}

FrameCap::Clock::time_point FrameCap::wait() {
  const Clock::time_point deadline = frameStart_ + period_;
  Clock::time_point now = Clock::now();
  if (now < deadline - margin_) {
    const Clock::time_point wakeTarget = deadline - margin_;
    sleepUntil(wakeTarget);
    now = Clock::now();
    // Steer the margin to the median wake-up lateness: one step up for a
    // wake-up that missed it, one down for one that did not. Half the frames
    // then start a little late, by tens of microseconds on an idle machine,
    // while the spin stays that short; a margin sized for the rare late
    // wake-ups would spin most of a millisecond in every frame, and on a busy
    // machine, where wake-ups come late by milliseconds, it buys no pacing.
    const Clock::duration late = now - wakeTarget;
    margin_ += late > margin_ ? MARGIN_STEP : -MARGIN_STEP;
    margin_ = std::clamp(margin_, MIN_MARGIN, MAX_MARGIN);
  }
  while (now < deadline) {
    std::this_thread::yield();
    now = Clock::now();
  }
  // An overrun frame ends here too: the next one is timed from now.
  frameStart_ = now;
  return now;
}

}  // namespace pelinvort

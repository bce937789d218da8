#include "shell/frame_cap.h"

#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace pelinvort {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// What a wake-up may come after the deadline on average: 20 us late in every
// frame still leaves 99.8 passes a second, and every microsecond of it is one
// less spent spinning.
constexpr FrameCap::Clock::duration kLateBudget = microseconds(20);
// A wake-up later than this is a hiccup of the machine: it moves the margin
// by no more than a wake-up this late would.
constexpr FrameCap::Clock::duration kMaxLateCounted = microseconds(1000);
constexpr FrameCap::Clock::duration kMaxMargin = microseconds(2000);

// Sleeps until `target` on CLOCK_MONOTONIC with an absolute deadline, so a
// signal or a late start does not stretch the sleep.
void sleepUntil(FrameCap::Clock::time_point target) {
  // steady_clock's epoch is not promised to be CLOCK_MONOTONIC's: carry the
  // remaining time across instead.
  const auto remaining = target - FrameCap::Clock::now();
  if (remaining <= FrameCap::Clock::duration::zero()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = duration_cast<nanoseconds>(remaining).count() + now.tv_nsec;
  timespec deadline{};
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

FrameCap::FrameCap(Clock::duration period)
    : period_(period), frameStart_(Clock::now()), margin_(microseconds(500)) {
  // A sleep may end up to the thread's timer slack (50 us unless set) past
  // its deadline; with none, the wake-ups come sooner and the margin shrinks.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

FrameCap::Clock::time_point FrameCap::wait() {
  const Clock::time_point deadline = frameStart_ + period_;
  Clock::time_point now = Clock::now();
  if (now < deadline - margin_) {
    const Clock::time_point wakeTarget = deadline - margin_;
    sleepUntil(wakeTarget);
    now = Clock::now();
    // A small step per frame, so that the margin follows the machine
    // and one odd wake-up does not throw it.
    const Clock::duration late =
        std::clamp(now - deadline, Clock::duration::zero(), kMaxLateCounted);
    margin_ = std::clamp(margin_ + (late - kLateBudget) / 8, Clock::duration::zero(), kMaxMargin);
  }
  while (now < deadline) {
    sched_yield();
    now = Clock::now();
  }
  // An overrun frame ends here too: the next one is timed from now.
  frameStart_ = now;
  return now;
}

}  // namespace pelinvort

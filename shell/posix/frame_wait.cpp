#include "shell/desktop/frame_wait.h"

#include <time.h>

#include <cerrno>
#include <thread>

namespace pelinvort {

// clock_nanosleep needs no timer of its own.
struct FrameWait::Timer {};

FrameWait::FrameWait() = default;
FrameWait::~FrameWait() = default;
FrameWait::FrameWait(FrameWait&&) noexcept = default;
FrameWait& FrameWait::operator=(FrameWait&&) noexcept = default;

void FrameWait::sleepUntil(Clock::time_point target) {
  using std::chrono::duration_cast;
  using std::chrono::nanoseconds;
  // steady_clock's epoch is not promised to be CLOCK_MONOTONIC's: carry the
  // remaining time across instead.
  const auto remaining = target - Clock::now();
  if (remaining <= Clock::duration::zero()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = duration_cast<nanoseconds>(remaining).count() + now.tv_nsec;
  timespec deadline{};
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void FrameWait::yield() {
  std::this_thread::yield();
}

// The sleep wakes up late by little enough that a spin through the rest keeps
// frames to the period for little CPU: cap_bench's "game's FrameCap" beside
// its "game's cap, sleep finish" (docs/figures/cap_bench.md).
Finish FrameWait::finish() const {
  return Finish::SPIN;
}

}  // namespace pelinvort

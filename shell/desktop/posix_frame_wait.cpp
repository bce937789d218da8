#include <time.h>

#include <cerrno>

#include "shell/desktop/frame_wait.h"

namespace pelinvort {

void sleepUntil(std::chrono::steady_clock::time_point target) {
  using std::chrono::duration_cast;
  using std::chrono::nanoseconds;
  // steady_clock's epoch is not promised to be CLOCK_MONOTONIC's: carry the
  // remaining time across instead.
  const auto remaining = target - std::chrono::steady_clock::now();
  if (remaining <= std::chrono::steady_clock::duration::zero()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = duration_cast<nanoseconds>(remaining).count() + now.tv_nsec;
  timespec deadline{};
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace pelinvort

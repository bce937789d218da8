#include "shell/desktop/frame_wait.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace pelinvort {

namespace {

// Windows 10's timer that is not held to the system tick; mingw-w64's headers
// may predate it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using TimerHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

TimerHandle makeTimer() {
  TimerHandle timer(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS));
  // Older systems refuse the flag; their plain timer keeps to the tick.
  if (!timer) timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  return timer;
}

}  // namespace

// Sleep() and winpthreads' clock_nanosleep keep to whole milliseconds of the
// system tick, and the latter refuses the monotonic clock outright: a
// waitable timer is the one wait Windows keeps to a fraction of that.
void sleepUntil(std::chrono::steady_clock::time_point target) {
  using std::chrono::duration_cast;
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // 100 ns
  const auto remaining = target - std::chrono::steady_clock::now();
  if (remaining <= std::chrono::steady_clock::duration::zero()) return;
  const TimerHandle timer = makeTimer();
  LARGE_INTEGER due{};
  due.QuadPart = -duration_cast<Ticks>(remaining).count();  // negative: relative to now
  if (timer && due.QuadPart < 0 &&
      SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer.get(), INFINITE);
    return;
  }
  // No timer to be had: the tick's sleep, short of the target rather than past it.
  Sleep(
      static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count()));
}

}  // namespace pelinvort

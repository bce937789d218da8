#include "shell/desktop/frame_wait.h"

#include <windows.h>

#include <memory>
#include <thread>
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

// Made once: each making and closing is a trip to the kernel (under Wine, to
// the wineserver), every frame.
struct FrameWait::Timer {
  TimerHandle handle = makeTimer();
};

FrameWait::FrameWait() : timer_(std::make_unique<Timer>()) {}
FrameWait::~FrameWait() = default;
FrameWait::FrameWait(FrameWait&&) noexcept = default;
FrameWait& FrameWait::operator=(FrameWait&&) noexcept = default;

// Sleep() and winpthreads' clock_nanosleep keep to whole milliseconds of the
// system tick, and the latter refuses the monotonic clock outright: a
// waitable timer is the one wait Windows keeps to a fraction of that.
void FrameWait::sleepUntil(Clock::time_point target) {
  using std::chrono::ceil;
  using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // 100 ns
  const auto remaining = target - Clock::now();
  if (remaining <= Clock::duration::zero()) return;
  LARGE_INTEGER due{};
  due.QuadPart = -ceil<Ticks>(remaining).count();  // negative: relative to now
  const HANDLE timer = timer_ ? timer_->handle.get() : nullptr;
  if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer, INFINITE);
    return;
  }
  // No timer to be had: the tick's sleep, past the target rather than short
  // of it, since the cap sleeps again for whatever is left.
  Sleep(static_cast<DWORD>(ceil<std::chrono::milliseconds>(remaining).count()));
}

void FrameWait::yield() {
  std::this_thread::yield();
}

// The timer wakes up too late for a spin to cover it for less CPU than the
// frame's own work: bench.wine_frames shows the Windows game's CPU a frame
// under Wine beside Linux's (docs/figures/wine_frames.md).
Finish FrameWait::finish() const {
  return Finish::SLEEP;
}

}  // namespace pelinvort

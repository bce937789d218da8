#include "shell/desktop/frame_cap.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <thread>

namespace pelinvort {
namespace {

using Clock = FrameCap::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The CPU time the calling thread has used.
nanoseconds threadCpuTime() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](FILETIME t) {  // of 100 ns
    return static_cast<long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
  };
  return nanoseconds((ticks(kernel) + ticks(user)) * 100);
#else
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + nanoseconds(used.tv_nsec);
#endif
}

// Only a lower bound is checked: a loaded machine makes frames late, never early.
// A frame starts inside wait(), so return i comes a period or more after the
// call i - 1 began.
TEST(FrameCap, NeverReturnsSoonerThanOnePeriodAfterTheFrameBeforeEvenAfterAnOverrun) {
  const auto period = milliseconds(2);
  FrameCap cap(period);
  Clock::time_point previousCall = Clock::now();
  Clock::time_point previousStart = cap.wait();
  for (int frame = 0; frame < 60; ++frame) {
    // Some frames overrun; the cap must not catch up with short ones after them.
    if (frame % 10 == 3) std::this_thread::sleep_for(microseconds(5000));
    const Clock::time_point call = Clock::now();
    const Clock::time_point start = cap.wait();
    const Clock::time_point returned = Clock::now();
    ASSERT_GE(returned - previousCall, period) << "frame " << frame;
    // The start it reports is a true reading, and a period after the last one.
    ASSERT_LE(start, returned) << "frame " << frame;
    ASSERT_GE(start - previousStart, period) << "frame " << frame;
    previousCall = call;
    previousStart = start;
  }
}

// A wait that spins holds its CPU for the whole wait, however busy the
// machine; the cap sleeps and spins only the last stretch before the deadline.
TEST(FrameCap, SleepsThroughTheWaitRatherThanSpinning) {
  const auto period = milliseconds(20);
  FrameCap cap(period);
  cap.wait();
  const nanoseconds cpuBefore = threadCpuTime();
  const Clock::time_point before = Clock::now();
  for (int frame = 0; frame < 15; ++frame) cap.wait();
  const nanoseconds cpu = threadCpuTime() - cpuBefore;
  const auto waited = Clock::now() - before;
  EXPECT_LT(cpu, waited / 4) << "CPU " << cpu.count() << " ns over " << nanoseconds(waited).count()
                             << " ns of waiting";
}

}  // namespace
}  // namespace pelinvort

#include "shell/desktop/frame_cap.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelinvort {
namespace {

using Clock = FrameCap::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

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

}  // namespace
}  // namespace pelinvort

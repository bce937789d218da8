#include "shell/web/yield_times.h"

#include <gtest/gtest.h>

#include <functional>

namespace pelinvort {
namespace {

// How many of `stretches` yield, each yield taking `took(i)` ms.
int yieldedOf(YieldTimes& yields, int stretches, const std::function<double(int)>& took) {
  int yielded = 0;
  for (int i = 0; i < stretches; ++i) {
    if (!yields.yieldNow()) continue;
    ++yielded;
    yields.add(took(i));
  }
  return yielded;
}

TEST(YieldTimes, AYieldThatWaitedForAPaintLeavesFastYieldsYielding) {
  YieldTimes yields;
  // 0.02 ms, and one in eight 6 ms (a paint of the changed canvas).
  EXPECT_EQ(yieldedOf(yields, 400, [](int i) { return i % 8 == 0 ? 6.0 : 0.02; }), 400);
}

TEST(YieldTimes, SlowYieldsOnAWholeMillisecondClockWaitOnTheClock) {
  YieldTimes yields;
  // Yields of some 0.4 ms read on a clock of whole milliseconds: 0, 1, 0, ...
  const auto coarse = [](int i) { return (i * 2) % 5 < 2 ? 1.0 : 0.0; };
  yieldedOf(yields, 16, coarse);
  const int yielded = yieldedOf(yields, 16 * YieldTimes::RETRY, coarse);
  EXPECT_LE(yielded, 16 + 1);
  EXPECT_GE(yielded, 16 - 1);  // still tried, one stretch in RETRY
}

TEST(YieldTimes, YieldsAgainOnceYieldsComeBackFast) {
  YieldTimes yields;
  yieldedOf(yields, 16, [](int) { return 0.5; });
  EXPECT_FALSE(yields.yieldNow());
  yieldedOf(yields, 16 * YieldTimes::RETRY, [](int) { return 0.01; });
  EXPECT_TRUE(yields.yieldNow());
  EXPECT_TRUE(yields.yieldNow());
}

}  // namespace
}  // namespace pelinvort

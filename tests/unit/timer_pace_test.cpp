#include "shell/timer_pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace pelinvort {
namespace {

constexpr double PERIOD = 10.0;
constexpr double MAX_SPIN = 2.0;

// A browser's timer as the page meets it: the delay asked for is cut to
// whole milliseconds, and the call comes up to `lateness` after that.
struct Paced {
  std::vector<double> starts;
  double longestSpin = 0;
};

Paced play(double lateness, double overrunEvery, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> late(0.0, lateness);
  std::uniform_real_distribution<double> work(0.2, 3.0);
  TimerPace pace(PERIOD, MAX_SPIN);
  Paced run;
  double now = 0;
  while (run.starts.size() < 2000) {
    if (!pace.startsSoon(now)) {
      now += std::floor(pace.delay(now)) + late(random);
      continue;
    }
    const double spun = pace.startTime() > now ? pace.startTime() - now : 0;
    run.longestSpin = std::max(run.longestSpin, spun);
    now += spun;
    pace.start(now);
    run.starts.push_back(now);
    const bool overrun = overrunEvery > 0 && run.starts.size() % 97 == 0;
    now += overrun ? overrunEvery : work(random);
    now += std::floor(pace.delay(now)) + late(random);
  }
  return run;
}

TEST(TimerPace, AFrameNeverStartsSoonerThanOnePeriodAfterTheOneBefore) {
  struct Case {
    const char* what;
    double lateness;
    double overrun;
  };
  for (const Case& c : {Case{"a punctual timer", 0.05, 0}, Case{"a late timer", 1.5, 0},
                        Case{"frames that overrun", 0.3, 25.0}}) {
    SCOPED_TRACE(c.what);
    const Paced run = play(c.lateness, c.overrun, 7);
    for (std::size_t i = 1; i < run.starts.size(); ++i) {
      // Exact on the page's clock; here the sums of doubles round.
      ASSERT_GE(run.starts[i] - run.starts[i - 1], PERIOD - 1e-9) << "frame " << i;
    }
    EXPECT_LE(run.longestSpin, MAX_SPIN);
  }
}

TEST(TimerPace, TheWholeMillisecondsOfTimersCostNoFrames) {
  // Calls a millisecond early are met by the spin, not by a late frame:
  // the pace stays at a period plus the timer's lateness.
  const Paced run = play(0.1, 0, 11);
  const double mean = (run.starts.back() - run.starts.front()) / (run.starts.size() - 1);
  EXPECT_LT(mean, PERIOD + 0.1);
}

TEST(TimerPace, AnOverrunStartsTheNextFrameAtOnceWithNoCatchingUp) {
  TimerPace pace(PERIOD, MAX_SPIN);
  pace.start(0);
  ASSERT_TRUE(pace.startsSoon(35));  // the frame took 35 ms
  EXPECT_EQ(pace.delay(35), 0);
  pace.start(35);
  EXPECT_FALSE(pace.startsSoon(36));
  EXPECT_EQ(pace.startTime(), 45);
}

}  // namespace
}  // namespace pelinvort

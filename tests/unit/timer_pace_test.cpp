#include "shell/timer_pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace pelinvort {
namespace {

constexpr double PERIOD = 10.0;
constexpr double MAX_SPIN = 2.0;

// A browser's timer as the page meets it: the delay is cut to whole
// milliseconds, the call comes up to `lateness` after that, and one call in
// `slowEvery` `slow` later still (the page painting a changed canvas, say).
struct Paced {
  std::vector<double> starts;
  double longestSpin = 0;
  double meanSpin = 0;
};

Paced play(double lateness, double overrunEvery, unsigned seed, int slowEvery = 0,
           double slow = 0) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> late(0.0, lateness);
  std::uniform_real_distribution<double> work(0.2, 3.0);
  TimerPace pace(PERIOD, MAX_SPIN);
  Paced run;
  double now = 0;
  int calls = 0;
  const auto wait = [&] {
    now += std::floor(pace.delay(now)) + late(random);
    if (slowEvery > 0 && ++calls % slowEvery == 0) now += slow;
  };
  while (run.starts.size() < 2000) {
    if (!pace.startsSoon(now)) {
      wait();
      continue;
    }
    const double spun = pace.startTime() > now ? pace.startTime() - now : 0;
    run.longestSpin = std::max(run.longestSpin, spun);
    run.meanSpin += spun / 2000;
    now += spun;
    pace.start(now);
    run.starts.push_back(now);
    const bool overrun = overrunEvery > 0 && run.starts.size() % 97 == 0;
    now += overrun ? overrunEvery : work(random);
    wait();
  }
  return run;
}

TEST(TimerPace, AFrameNeverStartsSoonerThanOnePeriodAfterTheOneBefore) {
  struct Case {
    const char* what;
    double lateness;
    double overrun;
  };
  for (const Case& c : {Case{"a punctual timer", 0.05, 0}, Case{"a late timer", 3.0, 0},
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

TEST(TimerPace, ATimerLateInManyCallsIsAskedEarlierAndTheFramesKeepTheirPace) {
  struct Case {
    const char* what;
    int slowEvery;
    double slow;
  };
  for (const Case& c :
       {Case{"no slow calls", 0, 0}, Case{"a fifth of the calls 1.5 ms late", 5, 1.5}}) {
    SCOPED_TRACE(c.what);
    const Paced run = play(0.1, 0, 11, c.slowEvery, c.slow);
    const double mean = (run.starts.back() - run.starts.front()) / (run.starts.size() - 1);
    EXPECT_LT(mean, PERIOD + 0.15);
    EXPECT_LE(run.longestSpin, MAX_SPIN);
  }
}

TEST(TimerPace, APunctualTimerIsAskedOnlyALittleEarly) {
  // Every early millisecond is spun: a timer that keeps time costs about
  // half its whole millisecond, not the most a call may spin.
  const Paced run = play(0.05, 0, 3);
  EXPECT_LT(run.meanSpin, 0.75);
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

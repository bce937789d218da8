#include "shell/web/timer_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace pelinvort {
namespace {

using Step = TimerPace::Step;

constexpr double PERIOD = 10.0;
constexpr int FRAMES = 2000;

// A browser as the page meets it: the timer counts the whole milliseconds it
// is asked for (or, `precise`, any fraction of one: Atomics.waitAsync's
// timeout) from the moment it is asked, calls `least` to `least + spread`
// after that, one call in `slowEvery` `slow` later still (the page painting a
// changed canvas, say), and holds a request made from its own call to
// `nestedLeast`; a yield comes back after `hop`.
struct Browser {
  double least = 0.2;
  double spread = 0.3;
  int slowEvery = 0;
  double slow = 0;
  double work = 0.2;   // a frame's own time, up to 3 times this
  double overrun = 0;  // one frame in 97 takes this long instead
  double hop = 0.01;
  int nestedLeast = 4;
  bool precise = false;
  double clockStep = 0;     // the page's clock reads whole steps of this
  double readingError = 0;  // and every third step reads this much low
};

struct Paced {
  std::vector<double> starts;  // on the page's clock
  std::vector<double> realStarts;
  double yielded = 0;  // per frame, on average
  int timers = 0;
  int nestedAsks = 0;  // requests below the least a nested timer gets
};

// The page's loop (shell/web/main.cpp) against `browser`.
Paced play(const Browser& browser, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TimerPace pace(PERIOD, !browser.precise, browser.clockStep);
  Paced run;
  double real = 0;
  const double step = browser.clockStep;
  // The page's clock.
  const auto clock = [&] {
    if (step == 0) return real;
    const double steps = std::floor(real / step);
    return steps * step - (std::fmod(steps, 3) == 0 ? browser.readingError : 0);
  };
  bool byTimer = false;
  // The timer asked now: the time of its call.
  const auto timer = [&] {
    const double delay = pace.delay();
    EXPECT_GE(delay, 0);
    double held = delay;
    if (!browser.precise) {
      EXPECT_EQ(delay, std::floor(delay));  // else the browser would cut it
      if (byTimer && delay < browser.nestedLeast) ++run.nestedAsks;
      if (byTimer) held = std::max(delay, double(browser.nestedLeast));
    }
    double call = real + held + browser.least + browser.spread * unit(random);
    if (browser.slowEvery > 0 && ++run.timers % browser.slowEvery == 0) call += browser.slow;
    return call;
  };
  while (run.starts.size() < FRAMES) {
    switch (pace.next(clock(), byTimer)) {
      case Step::START: {
        EXPECT_GE(clock(), pace.startTime() - TimerPace::READING_ERROR);
        pace.start(clock());
        run.starts.push_back(clock());
        run.realStarts.push_back(real);
        double call = -1;
        if (pace.asksAtStart() && pace.next(clock(), byTimer) == Step::TIMER) call = timer();
        const bool overran = browser.overrun > 0 && run.starts.size() % 97 == 0;
        real += overran ? browser.overrun : browser.work * (1 + 2 * unit(random));
        pace.ran(clock());
        if (call >= 0) {
          real = std::max(real, call);
          byTimer = true;
        }
        break;  // else asks again at once, from the same call
      }
      case Step::YIELD:
        real += browser.hop;
        run.yielded += browser.hop / FRAMES;
        byTimer = false;
        break;
      case Step::TIMER:
        real = timer();
        byTimer = true;
        break;
    }
  }
  return run;
}

double meanPeriod(const Paced& run) {
  return (run.realStarts.back() - run.realStarts.front()) / (run.realStarts.size() - 1);
}

struct Case {
  const char* what;
  Browser browser;
  double leastFps;  // 0: frames late by their own length or the machine's
};

// Browsers met so far and the worst of them: a timer that keeps time, one
// late by most of a millisecond, one whose calls a paint delays, frames that
// overrun, yields that take long, a busy machine. A pace that yields for a
// fifth of the calls being 1.5 ms late would yield that long in every frame;
// this one lets those frames start late.
const Case BROWSERS[] = {
    {"a punctual timer", {0.0, 0.05}, 99.3},
    {"a timer late by 0.2 to 0.5 ms", {0.2, 0.3}, 99.3},
    {"a timer late by up to a millisecond", {0.0, 1.0}, 99.3},
    {"a fifth of the calls 1.5 ms later", {0.2, 0.3, 5, 1.5}, 97.0},
    {"a fifth of the calls 0.4 ms later", {0.3, 0.3, 5, 0.4}, 99.6},
    {"long frames", {0.2, 0.3, 0, 0, 2.5}, 99.3},
    {"frames that overrun", {0.2, 0.3, 0, 0, 0.2, 25.0}, 0},
    {"slow yields", {0.2, 0.3, 0, 0, 0.2, 0, 0.1}, 99.3},
    {"a busy machine: calls 0.5 to 3 ms late", {0.5, 2.5}, 0},
    {"a clock that counts whole milliseconds", {0.0, 0.3, 0, 0, 0.2, 0, 0.01, 4, false, 1.0}, 99.3},
    {"whole milliseconds read a hair low",
     {0.0, 0.3, 0, 0, 0.2, 0, 0.01, 4, false, 1.0, 4e-12},
     99.3},
};

// The browsers above with a wait that takes fractions of a millisecond.
std::vector<Case> bothWaits() {
  std::vector<Case> cases(std::begin(BROWSERS), std::end(BROWSERS));
  for (const Case& c : BROWSERS) {
    Case precise = c;
    precise.browser.precise = true;
    cases.push_back(precise);
  }
  return cases;
}

TEST(TimerPace, AFrameNeverStartsSoonerThanOnePeriodAfterTheOneBefore) {
  for (const Case& c : bothWaits()) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.browser.precise ? "a precise wait" : "a timer");
    const Paced run = play(c.browser, 7);
    for (std::size_t i = 1; i < run.starts.size(); ++i) {
      // Exact on the page's clock; here the sums of doubles round.
      ASSERT_GE(run.starts[i] - run.starts[i - 1], PERIOD - TimerPace::READING_ERROR)
          << "frame " << i;
    }
  }
}

TEST(TimerPace, NeverAsksFromATimersCallForLessThanANestedTimerGets) {
  for (const Case& c : BROWSERS) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(play(c.browser, 5).nestedAsks, 0);
  }
}

TEST(TimerPace, KeepsCloseToAHundredFramesASecondWhateverTheTimersLateness) {
  for (const Case& c : bothWaits()) {
    if (c.leastFps == 0) continue;
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.browser.precise ? "a precise wait" : "a timer");
    // What a late call costs is made up by none of the others.
    EXPECT_GT(1000.0 / meanPeriod(play(c.browser, 11)), c.leastFps);
  }
}

TEST(TimerPace, YieldsLittleOfEachFrameBecauseTheTimerIsAskedCloseToTheStart) {
  struct Yielding {
    const char* what;
    Browser browser;
    double most;  // ms yielded per frame, on average
  };
  // A request at the end of a frame lands where the frame's length puts it
  // in its millisecond, and the pace allows for the late calls: some 0.5 to
  // 0.9 ms would be left to yield. The pace asks from where it lands closer.
  for (const Yielding& c : {
           Yielding{"a punctual timer", {0.0, 0.05}, 0.15},
           Yielding{"a timer late by 0.2 to 0.5 ms", {0.2, 0.3}, 0.4},
           Yielding{"frames of 0.5 ms", {0.2, 0.3, 0, 0, 0.5 / 2}, 0.4},
           // Yielding for such calls would take what the machine is short of.
           Yielding{"a busy machine: calls 0.5 to 3 ms late", {0.5, 2.5}, 0.9},
           // Asked for just the time to the start less the usual lateness.
           Yielding{"a precise wait late by 0.2 to 0.5 ms",
                    {0.2, 0.3, 0, 0, 0.2, 0, 0.01, 4, true},
                    0.15},
           Yielding{"a precise wait late by up to a millisecond",
                    {0.0, 1.0, 0, 0, 0.2, 0, 0.01, 4, true},
                    0.35},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(play(c.browser, 3).yielded, c.most);
  }
}

TEST(TimerPace, AnOverrunStartsTheNextFrameAtOnceWithNoCatchingUp) {
  TimerPace pace(PERIOD);
  ASSERT_EQ(pace.next(0, false), Step::START);
  pace.start(0);
  EXPECT_EQ(pace.next(35, true), Step::START);  // the frame took 35 ms
  pace.start(35);
  EXPECT_EQ(pace.startTime(), 45);
  EXPECT_NE(pace.next(36, false), Step::START);
  EXPECT_NE(pace.next(44.99, false), Step::START);
  EXPECT_EQ(pace.next(45, false), Step::START);
}

}  // namespace
}  // namespace pelinvort

#include "shell/desktop/frame_cap.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// What the fake system below does and counts, kept by the test.
struct FakeSystemLog {
  Finish way = Finish::SLEEP;
  // How late the n-th sleep wakes after its target (before it, if negative).
  std::function<Clock::duration(int)> lateness;
  Clock::time_point clock{};
  int sleeps = 0;
  int yields = 0;
  int reads = 0;
};

// A system whose clock moves only when the cap sleeps or yields (or the test
// works), and whose sleep wakes as the case says.
struct FakeSystem {
  FakeSystemLog* log;

  Clock::time_point now() {
    ++log->reads;
    return log->clock;
  }
  void sleepUntil(Clock::time_point target) {
    if (target <= log->clock) return;
    // A real clock moves on, however early the wake-up.
    log->clock = std::max(log->clock + microseconds(1), target + log->lateness(log->sleeps++));
  }
  void yield() {
    ++log->yields;
    log->clock += microseconds(1);
  }
  Finish finish() const { return log->way; }
};

constexpr int FRAMES = 1000;
constexpr int SETTLING_FRAMES = 300;
constexpr Clock::duration WORK = microseconds(300);
constexpr int OVERRUN_EVERY = 7;

struct Lateness {
  std::string name;
  std::function<Clock::duration(int)> of;
  // Half the frames, once the margin has settled, start no later than this
  // after the deadline.
  Clock::duration medianStartLateness;
  // Of FRAMES, at most this many sleep more than once with the sleeping finish.
  int mostSleptTwice;
};

std::vector<Lateness> latenessPatterns() {
  auto jitter = std::make_shared<std::mt19937>(31);
  return {
      {"steady 0.8 ms", [](int) { return microseconds(800); }, microseconds(40), FRAMES / 8},
      {"jittery 1.0..1.6 ms",
       [jitter](int) { return microseconds(1000 + static_cast<int>((*jitter)() % 601)); },
       microseconds(350), FRAMES / 8},
      // Every fourth wake-up comes a millisecond before its target.
      {"0.3 ms, and early now and then",
       [](int n) { return n % 4 == 3 ? microseconds(-1000) : microseconds(300); },
       microseconds(350), FRAMES / 3},
  };
}

struct CapRun {
  // A frame each: how long after its deadline it started, and what its wait asked for.
  std::vector<Clock::duration> startLateness;
  std::vector<int> sleeps;
  std::vector<int> reads;
  int yields = 0;
};

// FRAMES frames of WORK each, every OVERRUN_EVERY-th an overrun if asked,
// through a cap on the fake system.
CapRun runCap(Finish way, const Lateness& pattern, bool overruns) {
  FakeSystemLog log{way, pattern.of};
  BasicFrameCap<FakeSystem> cap(FRAME_PERIOD, FakeSystem{&log});
  CapRun run;
  Clock::time_point previous = cap.wait();
  for (int frame = 0; frame < FRAMES; ++frame) {
    const bool overrun = overruns && frame % OVERRUN_EVERY == OVERRUN_EVERY - 1;
    log.clock += overrun ? FRAME_PERIOD + milliseconds(5) : WORK;
    const Clock::time_point workDone = log.clock;
    const int sleepsBefore = log.sleeps;
    const int readsBefore = log.reads;
    const Clock::time_point start = cap.wait();
    EXPECT_EQ(start, log.clock) << "frame " << frame << ": the start is a true reading";
    // Due a period after the frame before, or at once after an overrun: no catching up.
    run.startLateness.push_back(start - std::max(previous + FRAME_PERIOD, workDone));
    run.sleeps.push_back(log.sleeps - sleepsBefore);
    run.reads.push_back(log.reads - readsBefore);
    previous = start;
  }
  run.yields = log.yields;
  return run;
}

Clock::duration median(std::vector<Clock::duration> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

TEST(FrameCap, NeverStartsAFrameBeforeTheDeadlineWhateverTheSleepsDo) {
  for (Finish way : {Finish::SPIN, Finish::SLEEP}) {
    for (const Lateness& pattern : latenessPatterns()) {
      SCOPED_TRACE(pattern.name + (way == Finish::SPIN ? ", spin" : ", sleep"));
      const CapRun run = runCap(way, pattern, true);
      for (size_t frame = 0; frame < run.startLateness.size(); ++frame) {
        ASSERT_GE(run.startLateness[frame], Clock::duration::zero()) << "frame " << frame;
      }
    }
  }
}

// Where the system sleeps again for the rest, the cap asks for sleeps and
// reads the clock once after each: no yield, no poll of the clock.
TEST(FrameCap, SleepingFinishNeverSpins) {
  for (const Lateness& pattern : latenessPatterns()) {
    SCOPED_TRACE(pattern.name);
    const CapRun run = runCap(Finish::SLEEP, pattern, true);
    EXPECT_EQ(run.yields, 0);
    int twice = 0;
    for (size_t frame = 0; frame < run.sleeps.size(); ++frame) {
      ASSERT_EQ(run.reads[frame], run.sleeps[frame] + 1) << "frame " << frame;
      ASSERT_LE(run.sleeps[frame], 3) << "frame " << frame;
      twice += run.sleeps[frame] > 1 ? 1 : 0;
    }
    // A second sleep starts its frame late by a whole wake-up's lateness.
    EXPECT_LE(twice, pattern.mostSleptTwice);
  }
}

// The margin settles where most wake-ups land just after the deadline,
// however late this system's sleeps wake.
TEST(FrameCap, FollowsHowLateTheSleepsWake) {
  for (Finish way : {Finish::SPIN, Finish::SLEEP}) {
    for (const Lateness& pattern : latenessPatterns()) {
      SCOPED_TRACE(pattern.name + (way == Finish::SPIN ? ", spin" : ", sleep"));
      const CapRun run = runCap(way, pattern, false);
      const std::vector<Clock::duration> settled(run.startLateness.begin() + SETTLING_FRAMES,
                                                 run.startLateness.end());
      EXPECT_LE(median(settled), pattern.medianStartLateness)
          << "median " << nanoseconds(median(settled)).count() << " ns late";
    }
  }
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

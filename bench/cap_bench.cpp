// What the frame cap costs: the thread CPU time spent inside wait() per
// frame, and the pacing it holds, for the game's cap and the ways of waiting
// it was chosen from. Every way runs in a thread of its own (timer slack is
// per thread) and they take turns in short rounds, so a change of load on
// the machine reaches all of them alike.
//
//   cap_bench [--markdown] [rounds] [frames-per-round]     (default 8 x 250)
//
// --markdown prints the table as Markdown (bench/fragment.py stamps it for
// docs/figures/). A period of the game's cap under 10 ms prints FAIL and
// exits 1.
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <semaphore>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/desktop/frame_cap.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr Clock::duration PERIOD = milliseconds(10);

// How one way of waiting sleeps and spins. A margin is steered to a
// percentile of the wake-up lateness by `missSteps` steps up for a wake-up
// that missed it and one down for one that did not: the margin settles where
// 1 / (missSteps + 1) of the wake-ups miss it. Or the margin is steered so
// that the wake-ups come, on average, `lateBudget` after the deadline.
struct Way {
  const char* name;
  int missSteps;                 // 0: no margin, sleep to the deadline itself and never spin
  bool sleepTwice;               // a long sleep to 2 ms before the deadline, then a short one
  unsigned long slackNs;         // 0: leave the thread's timer slack as it is
  Clock::duration lateBudget{};  // zero: steer to the percentile instead
};

// The cap as the game had it, with the choices above made open.
class TrialCap {
 public:
  explicit TrialCap(const Way& way) : way_(way), frameStart_(Clock::now()) {}

  Clock::time_point wait() {
    const Clock::time_point deadline = frameStart_ + PERIOD;
    Clock::time_point now = Clock::now();
    if (way_.missSteps == 0) {
      while (now < deadline) {
        system_.sleepUntil(deadline);
        now = Clock::now();
      }
      frameStart_ = now;
      return now;
    }
    if (now < deadline - margin_) {
      const Clock::time_point wakeTarget = deadline - margin_;
      if (way_.sleepTwice && now < deadline - milliseconds(2))
        system_.sleepUntil(deadline - milliseconds(2));
      system_.sleepUntil(wakeTarget);
      now = Clock::now();
      if (way_.lateBudget > Clock::duration::zero()) {
        // A hiccup of the machine moves the margin by 125 us at most.
        const Clock::duration late = std::min<Clock::duration>(
            std::max(now - deadline, Clock::duration::zero()), milliseconds(1));
        margin_ += (late - way_.lateBudget) / 8;
        margin_ = std::clamp<Clock::duration>(margin_, Clock::duration::zero(), microseconds(2000));
      } else {
        const Clock::duration late = now - wakeTarget;
        margin_ += late > margin_ ? way_.missSteps * STEP : -STEP;
        margin_ = std::clamp<Clock::duration>(margin_, microseconds(20), microseconds(2000));
      }
    }
    while (now < deadline) {
      sched_yield();
      now = Clock::now();
    }
    frameStart_ = now;
    return now;
  }

 private:
  static constexpr Clock::duration STEP = microseconds(4);
  Way way_;
  pelinvort::FrameWait system_;
  Clock::time_point frameStart_;
  Clock::duration margin_ = microseconds(500);
};

// The system's wait with Windows' finish: a sleep for the rest, never a spin.
struct SleepFinish : pelinvort::FrameWait {
  pelinvort::Finish finish() const { return pelinvort::Finish::SLEEP; }
};

long long threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// A frame's own work: 200 to 800 us of busy CPU, the same sequence for every way.
void frameWork(std::mt19937& random) {
  const auto until = Clock::now() + microseconds(200 + random() % 601);
  while (Clock::now() < until) {
  }
}

struct Samples {
  std::vector<long long> waitCpuNs;
  std::vector<long long> periodNs;
};

// Which cap a runner waits with.
enum class Cap { TRIAL, GAME, GAME_SLEEP_FINISH };

// One way of waiting, in its own thread, running a round each time it is let go.
class Runner {
 public:
  Runner(const Way& way, Cap cap) : way_(way), cap_(cap) {
    thread_ = std::thread([this] { run(); });
  }
  ~Runner() {
    stop_ = true;
    go_.release();
    thread_.join();
  }

  void round(int frames) {
    frames_ = frames;
    go_.release();
    done_.acquire();
  }

  const Way& way() const { return way_; }
  const Samples& samples() const { return samples_; }

 private:
  void run() {
    if (way_.slackNs != 0) prctl(PR_SET_TIMERSLACK, way_.slackNs, 0, 0, 0);
    // The game's cap is built here so that whatever it sets up is for this thread.
    pelinvort::FrameCap gameCap(PERIOD);
    pelinvort::BasicFrameCap<SleepFinish> sleepFinishCap(PERIOD);
    TrialCap trialCap(way_);
    std::mt19937 random(7);
    auto wait = [&] {
      switch (cap_) {
        case Cap::GAME:
          return gameCap.wait();
        case Cap::GAME_SLEEP_FINISH:
          return sleepFinishCap.wait();
        case Cap::TRIAL:
          break;
      }
      return trialCap.wait();
    };
    for (;;) {
      go_.acquire();
      if (stop_) return;
      // The first return of a round only ends the pause between rounds.
      Clock::time_point previous = wait();
      for (int frame = 0; frame < frames_; ++frame) {
        frameWork(random);
        const long long cpuBefore = threadCpuNs();
        // The frame starts at the cap's own reading of the clock: a reading
        // taken here would come a little later by a varying amount, enough to
        // make a period look a fraction of a microsecond short.
        const Clock::time_point now = wait();
        const long long cpuAfter = threadCpuNs();
        samples_.waitCpuNs.push_back(cpuAfter - cpuBefore);
        samples_.periodNs.push_back(duration_cast<nanoseconds>(now - previous).count());
        previous = now;
      }
      done_.release();
    }
  }

  Way way_;
  Cap cap_;
  Samples samples_;
  int frames_ = 0;
  bool stop_ = false;
  std::binary_semaphore go_{0};
  std::binary_semaphore done_{0};
  std::thread thread_;
};

long long quantile(std::vector<long long> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double mean(const std::vector<long long>& v) {
  double sum = 0;
  for (long long x : v) sum += static_cast<double>(x);
  return sum / static_cast<double>(v.size());
}

}  // namespace

constexpr const char* HELP =
    "usage: cap_bench [--markdown] [rounds] [frames-per-round]     (default 8 x 250)\n"
    "\n"
    "What the frame cap costs: each way of waiting (the game's cap, and the ways it was\n"
    "chosen from) runs frames of 10 ms with 200..800 us of work each, in a thread of its own,\n"
    "the ways taking turns in rounds. It prints a table, one row a way: the thread CPU time\n"
    "spent inside wait() per frame (mean, p50, p99, in us), the period between returns from\n"
    "wait() (min, mean, p99, max, in ms), frames a second, the periods under 10 ms, and the\n"
    "CPU beside the first way's (old: p98, spin); then the game's cap's periods under 10 ms:\n"
    "PASS when there are none, else FAIL and exit status 1. --markdown prints the table as\n"
    "Markdown, for docs/figures/cap_bench.md (bench/fragment.py stamps it). While it runs it\n"
    "says on standard error which round it is in, and about how long is left.\n";

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(HELP, stdout);
    return 0;
  }
  const bool markdown = argc > 1 && std::string_view(argv[1]) == "--markdown";
  if (markdown) {
    --argc;
    ++argv;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
  const int framesPerRound = argc > 2 ? std::atoi(argv[2]) : 250;
  if (rounds < 1 || framesPerRound < 1) {
    std::fprintf(stderr, "cap_bench: rounds and frames per round must be positive numbers\n");
    return 2;
  }
  const std::vector<Way> ways = {
      {"old: p98, spin", 49, false, 0},
      {"p90, spin", 9, false, 0},
      {"p75, spin", 3, false, 0},
      {"p50, spin", 1, false, 0},
      {"p98, two sleeps", 49, true, 0},
      {"slack 1ns, p98", 49, false, 1},
      {"slack 1ns, p90", 9, false, 1},
      {"slack 1ns, p50", 1, false, 1},
      {"sleep only", 0, false, 0},
      {"slack 1ns, sleep only", 0, false, 1},
      {"late 20us on average", 1, false, 0, microseconds(20)},
      {"slack 1ns, late 20us", 1, false, 1, microseconds(20)},
  };
  std::vector<std::unique_ptr<Runner>> runners;
  for (const Way& way : ways) runners.push_back(std::make_unique<Runner>(way, Cap::TRIAL));
  runners.push_back(std::make_unique<Runner>(Way{"game's cap, sleep finish", 0, false, 0},
                                             Cap::GAME_SLEEP_FINISH));
  // Last: the verdict is this one's.
  runners.push_back(std::make_unique<Runner>(Way{"game's FrameCap", 0, false, 0}, Cap::GAME));

  // Progress on stderr: the run takes minutes and prints its table only at the end.
  const double roundSeconds = static_cast<double>(runners.size()) * framesPerRound * 0.010;
  for (int r = 0; r < rounds; ++r) {
    std::fprintf(stderr, "cap_bench: round %d of %d, about %.0f s left\n", r + 1, rounds,
                 roundSeconds * (rounds - r));
    // Turn the order each round so no way always follows the same one.
    for (size_t i = 0; i < runners.size(); ++i) {
      runners[(i + static_cast<size_t>(r)) % runners.size()]->round(framesPerRound);
    }
  }

  std::printf("%d rounds x %d frames, period 10 ms, 200..800 us of work per frame%s\n", rounds,
              framesPerRound, markdown ? "; CPU in wait() per frame in us, periods in ms" : "");
  if (markdown) {
    std::printf(
        "\n| way | CPU mean | CPU p50 | CPU p99 | period min | period mean | period p99 "
        "| period max | frames a second | periods under 10 ms | CPU ÷ old |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  } else {
    std::printf("%-24s %27s %35s %8s %6s %6s\n", "", "CPU in wait() per frame, us",
                "period between returns, ms", "", "", "CPU vs");
    std::printf("%-24s %9s %8s %8s %8s %8s %8s %8s %8s %6s %6s\n", "way", "mean", "p50", "p99",
                "min", "mean", "p99", "max", "fps", "<10ms", "old");
  }
  const char* format =
      markdown ? "| %s | %.1f | %.1f | %.1f | %.4f | %.4f | %.3f | %.3f | %.2f | %ld | %.2f |\n"
               : "%-24s %9.1f %8.1f %8.1f %8.4f %8.4f %8.3f %8.3f %8.2f %6ld %6.2f\n";
  const double oldCpu = mean(runners.front()->samples().waitCpuNs);
  long gameShort = 0;
  for (const auto& runner : runners) {
    const Samples& s = runner->samples();
    const double cpu = mean(s.waitCpuNs);
    const double period = mean(s.periodNs);
    const auto shortPeriods = std::count_if(s.periodNs.begin(), s.periodNs.end(), [](long long p) {
      return p < duration_cast<nanoseconds>(PERIOD).count();
    });
    if (runner.get() == runners.back().get()) gameShort = static_cast<long>(shortPeriods);
    std::printf(format, runner->way().name, cpu / 1e3, quantile(s.waitCpuNs, 0.5) / 1e3,
                quantile(s.waitCpuNs, 0.99) / 1e3,
                *std::min_element(s.periodNs.begin(), s.periodNs.end()) / 1e6, period / 1e6,
                quantile(s.periodNs, 0.99) / 1e6,
                *std::max_element(s.periodNs.begin(), s.periodNs.end()) / 1e6, 1e9 / period,
                static_cast<long>(shortPeriods), cpu / oldCpu);
  }
  // Frames never start closer than the period: the one rule the cap must keep.
  std::printf("%sthe game's cap, periods under 10 ms: %ld  %s\n", markdown ? "\n" : "", gameShort,
              gameShort == 0 ? "PASS" : "FAIL");
  return gameShort == 0 ? 0 : 1;
}

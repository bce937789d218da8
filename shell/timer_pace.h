#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace pelinvort {

// The frame cap where a timer calls the loop instead of the loop waiting
// (the browser): a frame starts no sooner than one period after the start
// of the one before, with no catching up. The timer is asked to call a
// little before the start, as early as its recent calls were late (most of
// them: a page that shows a changed canvas delays the next timer by its
// paint), and the call spins the last stretch, at most `maxSpin`; a call
// earlier than that asks again. Times in milliseconds on one steady clock.
class TimerPace {
 public:
  TimerPace(double period, double maxSpin) : period_(period), maxSpin_(maxSpin) {}

  // At a call at `now`: true when the next frame starts soon enough to spin
  // to it (never more than `maxSpin`), at startTime(); false when the timer
  // has to call again, after delay().
  bool startsSoon(double now) {
    if (asked_ >= 0) learn(now - asked_);
    asked_ = -1;
    // A call a little before the time asked for still spins: asking again so
    // close to it would wait the browser's least delay for nested timers.
    return next_ - now <= early_ + SLACK;
  }
  double startTime() const { return next_; }
  // Starts a frame at `now` (no sooner than startTime()).
  void start(double now) { next_ = now + period_; }
  // How long from `now` the timer should wait before it calls, in whole
  // milliseconds: a browser cuts a timer's delay to them, which would make
  // it call before the time asked for.
  double delay(double now) {
    asked_ = next_ - early_;
    return std::ceil(std::max(0.0, asked_ - now));
  }
  // How long before a start the timer is asked to call.
  double early() const { return early_; }

 private:
  static constexpr std::size_t KEPT = 32;
  static constexpr double LEAST_EARLY = 0.2;
  static constexpr double SLACK = 0.5;

  void learn(double lateness) {
    late_[kept_++ % KEPT] = std::max(0.0, lateness);
    const std::size_t n = std::min(kept_, KEPT);
    std::array<double, KEPT> sorted = late_;
    std::sort(sorted.begin(), sorted.begin() + n);
    // Thirty-one calls in thirty-two on time; each early call is spun.
    early_ = std::clamp(sorted[n - 1 - n / 32] + 0.1, LEAST_EARLY, maxSpin_ - SLACK);
  }

  double period_;
  double maxSpin_;
  double next_ = 0;
  double asked_ = -1;  // when the timer should call, while it has not
  double early_ = LEAST_EARLY;
  std::array<double, KEPT> late_{};
  std::size_t kept_ = 0;
};

}  // namespace pelinvort

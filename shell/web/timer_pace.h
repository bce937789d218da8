#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace pelinvort {

// The frame cap where a browser calls the loop instead of the loop waiting:
// a frame starts no sooner than one period after the start of the one
// before, with no catching up. A browser's timer counts whole milliseconds
// from the moment it is asked and calls somewhat late, so a request lands
// somewhere in the millisecond before the start, and the rest is waited by
// yielding (a message the page posts to itself: the browser runs its other
// tasks, keys included, in between), which costs the CPU of the time it
// covers. So the pace learns how late the timer calls and asks for the whole
// milliseconds that land just before the start, from whichever moment lands
// closest: the start of a frame or its end. Where much of a millisecond
// would still be left, it first asks a millisecond less: that call comes
// back as late again, one more call instead of that much yielding. A timer
// that calls on time is asked for the whole period at the start, which it
// overshoots by next to nothing. Where the page has a wait that takes a
// fraction of a millisecond, the pace asks it for the time to the start less
// its lateness on the late side, from the end of the frame, and yields the
// little left.
// Times in milliseconds on one steady clock.
class TimerPace {
 public:
  enum class Step { START, YIELD, TIMER };
  // Browsers hold a timer asked from a timer's call (nested) to at least
  // this, so short requests are made from a yield's call.
  static constexpr int NESTED_LEAST = 4;
  // A coarse clock's readings carry rounding errors of their own (WebKit
  // reads 2281.9999999999964 for 2282): a reading this close to the start
  // is the start, not the step before it.
  static constexpr double READING_ERROR = 1e-6;

  // `wholeMs`: the timer counts whole milliseconds (a browser's timer), else
  // any fraction of one.
  // `clockStep`: how far apart the clock's readings are where it counts
  // coarsely (a browser's clock may count whole milliseconds), else 0.
  explicit TimerPace(double period, bool wholeMs = true, double clockStep = 0)
      : period_(period),
        wholeMs_(wholeMs),
        clockStep_(clockStep),
        usual_(std::max(0.5, clockStep / 2)),
        late_(std::max(0.5, clockStep)) {}

  // What the loop does at a call at `now`, `byTimer` when the timer made
  // the call: START the frame, YIELD and ask again, or ask the TIMER to call
  // after delay() milliseconds.
  Step next(double now, bool byTimer) {
    if (byTimer && asked_ >= 0) learn(now - asked_);
    asked_ = -1;
    if (now >= next_ - READING_ERROR) return Step::START;
    const Plan plan = planAt(next_ - now);
    if (plan.delay <= 0 || (wholeMs_ && byTimer && plan.delay < NESTED_LEAST)) {
      return Step::YIELD;
    }
    delay_ = plan.delay;
    asked_ = now + plan.delay;
    return Step::TIMER;
  }
  // Starts a frame at `now`; the next one starts no sooner than a period on.
  void start(double now) {
    started_ = now;
    next_ = now + period_;
  }
  // The frame started last ended at `now`.
  void ran(double now) { work_ = now - started_; }
  // True when the timer is best asked at once, at the start (then next()
  // says what), rather than at the end of a frame as long as the last.
  bool asksAtStart() const {
    return wholeMs_ && planAt(period_).yielded + MARGIN < planAt(period_ - work_).yielded;
  }
  double startTime() const { return next_; }
  // The milliseconds the last TIMER step asks for.
  double delay() const { return delay_; }

 private:
  static constexpr std::size_t KEPT = 32;
  // What a plan must save to be worth one more call of the timer.
  static constexpr double MARGIN = 0.05;
  // A timer that overshoots the start by no more than this on average is
  // not worth yielding for (100 frames a second less 0.5 %).
  static constexpr double FINE_LATE = 0.05;
  // Calls later than this (a busy machine) are let late: yielding for them
  // would take the CPU the machine is short of.
  static constexpr double MOST_LATE = 0.75;
  // A wait shorter than this is yielded.
  static constexpr double LEAST_WAIT = 0.1;

  struct Plan {
    double delay;    // milliseconds to ask for; none: yield
    double yielded;  // about as long as is left to yield when it calls
  };

  // The request made `left` before the start.
  Plan planAt(double left) const {
    if (!wholeMs_) {
      const double delay = left - late_;
      return delay < LEAST_WAIT ? Plan{0, left} : Plan{delay, late_ - usual_};
    }
    // The last millisecond is yielded: the timer would overshoot the start
    // by about how far into its millisecond the clock is, which a clock
    // that counts whole ones does not show.
    const double up = std::ceil(left);
    if (left > 1 && up - left + usual_ <= FINE_LATE) return {up, 0};
    // The safe side: three calls in four land before the start; the fourth
    // starts a little late, which costs less than yielding for the worst.
    const double safe = left - late_;
    if (safe < 1) return {0, left};
    double whole = std::floor(safe);
    double rest = safe - whole + (late_ - usual_);
    if (safe - whole >= usual_ + MARGIN && whole >= 2) {
      --whole;
      rest -= usual_;
    }
    return {whole, rest};
  }

  void learn(double lateness) {
    kept_[count_++ % KEPT] = std::max(0.0, lateness);
    const std::size_t n = std::min(count_, KEPT);
    std::array<double, KEPT> sorted = kept_;
    std::sort(sorted.begin(), sorted.begin() + n);
    // A coarse clock hides up to a step of each call's lateness, and of
    // the frame's own time: a call lands a step later than it seems to.
    const double most = std::max(MOST_LATE, 2 * clockStep_);
    usual_ = std::clamp(sorted[n / 2], clockStep_ / 2, most);
    // The late side: three calls in four land before it, or nine in ten
    // with a precise wait, which leaves only that spread to yield, while a
    // call past the start costs the frame all of its own lateness (Chromium's
    // land 0.3 to 0.9 ms late, some later still while the page paints).
    late_ = std::clamp(sorted[wholeMs_ ? n * 3 / 4 : n * 9 / 10], clockStep_, most);
  }

  double period_;
  bool wholeMs_;
  double clockStep_;
  double next_ = 0;
  double started_ = 0;
  double work_ = 0;
  double asked_ = -1;  // when the timer was asked to call, until it does
  double delay_ = 0;
  double usual_;  // how late the timer's calls usually are
  double late_;   // and on their late side
  std::array<double, KEPT> kept_{};
  std::size_t count_ = 0;
};

}  // namespace pelinvort

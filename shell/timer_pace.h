#pragma once

namespace pelinvort {

// The frame cap where a timer calls the loop instead of the loop waiting
// (the browser): a frame starts no sooner than one period after the start
// of the one before, with no catching up. Timers count whole milliseconds
// and may call a little early; such a call spins the last stretch to the
// start, up to `maxSpin`, and one earlier still comes back later. Times in
// milliseconds on one steady clock.
class TimerPace {
 public:
  TimerPace(double period, double maxSpin) : period_(period), maxSpin_(maxSpin) {}

  // At a call at `now`: true when the next frame starts within `maxSpin`,
  // at startTime(); false when the timer has to call again, after delay().
  bool startsSoon(double now) const { return next_ - now <= maxSpin_; }
  double startTime() const { return next_; }
  // Starts a frame at `now` (no sooner than startTime()).
  void start(double now) { next_ = now + period_; }
  // How long from `now` until the next frame's start.
  double delay(double now) const { return next_ > now ? next_ - now : 0; }

 private:
  double period_;
  double maxSpin_;
  double next_ = 0;
};

}  // namespace pelinvort

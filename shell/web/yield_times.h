#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace pelinvort {

// How long the page's yields (a message it posts to itself) take to come
// back, for the last stretch before a frame's start: where they are slow (a
// browser that delivers its messages late), that stretch is waited on the
// clock instead, which overshoots the start by no more than the clock's
// step. The mean of the last few but the slowest: one that waited for a
// paint says nothing of the others, and a clock of whole milliseconds reads
// most yields as none and some as one. One stretch in `RETRY` still yields,
// to see whether they still are slow. In milliseconds.
class YieldTimes {
 public:
  static constexpr double SLOW = 0.15;
  static constexpr int RETRY = 16;

  void add(double ms) {
    kept_[count_++ % KEPT] = ms;
    slow_ = slow();
  }
  // Whether to yield for this stretch, else wait on the clock.
  bool yieldNow() { return !slow_ || ++clockWaits_ % RETRY == 0; }

 private:
  static constexpr std::size_t KEPT = 16;
  static constexpr std::size_t LEFT_OUT = 2;

  bool slow() const {
    if (count_ < KEPT) return false;
    std::array<double, KEPT> sorted = kept_;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (std::size_t i = 0; i < KEPT - LEFT_OUT; ++i) sum += sorted[i];
    return sum / (KEPT - LEFT_OUT) > SLOW;
  }

  std::array<double, KEPT> kept_{};
  std::size_t count_ = 0;
  bool slow_ = false;  // judged once a yield is back, not at every stretch
  int clockWaits_ = 0;
};

}  // namespace pelinvort

#pragma once

#include <chrono>
#include <memory>

namespace pelinvort {

// How the frame cap waits out the last stretch before a deadline, once its
// sleep has woken up short of it.
enum class Finish {
  SPIN,   // yield until the deadline: for a sleep that wakes up early enough to spare the spin
  SLEEP,  // sleep again for the rest: for a timer that wakes up too late for a spin to be cheap
};

// What the frame cap waits with: the system's clock, its sleep and its way
// of finishing. Each system brings its own; the cap's tests hand in a fake
// of the same shape.
class FrameWait {
 public:
  using Clock = std::chrono::steady_clock;

  FrameWait();
  ~FrameWait();
  FrameWait(FrameWait&&) noexcept;
  FrameWait& operator=(FrameWait&&) noexcept;

  Clock::time_point now() const { return Clock::now(); }

  // Sleeps until `target` with an absolute deadline, so that a signal or a
  // late start does not stretch the sleep, and wakes as soon after it as the
  // system's own timer allows. The cap checks the clock after it: a wake-up
  // before `target` is the cap's to finish.
  void sleepUntil(Clock::time_point target);

  // Lets another thread run, for a cap that spins.
  void yield();

  Finish finish() const;

 private:
  struct Timer;  // a system's timer kept from one sleep to the next, where it has one
  std::unique_ptr<Timer> timer_;
};

}  // namespace pelinvort

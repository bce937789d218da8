#pragma once

#include <chrono>

namespace pelinvort {

// Sleeps until `target` with an absolute deadline, so that a signal or a
// late start does not stretch the sleep, and wakes as soon after it as the
// system's own timer allows. Each system brings its own.
void sleepUntil(std::chrono::steady_clock::time_point target);

}  // namespace pelinvort

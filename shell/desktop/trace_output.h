#pragma once

#include <functional>
#include <thread>

namespace pelinvort {

// What the move trace makes of a write to its descriptor that failed, from
// the errno it left; each system brings its own reading.
enum class WriteFailure {
  retry,        // interrupted: write again
  waitForRoom,  // someone made the descriptor non-blocking and it is full
  readerGone,   // nobody will read again: stop writing, say nothing
  lost,         // anything else: these lines are lost, the cause is told
};
WriteFailure writeFailure(int error);

// Waits until `fd` takes more, after WriteFailure::waitForRoom.
void waitForRoom(int fd);

// Starts the trace's writer, a thread that takes no signals where the system
// has them: SDL's quit on SIGTERM and SIGINT belongs to the frame loop's
// thread, and a signal must not cut the writer's writes.
std::thread startWriter(std::function<void()> loop);

}  // namespace pelinvort

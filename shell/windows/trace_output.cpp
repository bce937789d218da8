#include "shell/desktop/trace_output.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "shell/desktop/move_trace.h"

namespace pelinvort {

WriteFailure writeFailure(int error) {
  if (error == EINTR) return WriteFailure::retry;
  if (error == EAGAIN) return WriteFailure::waitForRoom;
  if (error == EPIPE) return WriteFailure::readerGone;
  // The C library has an errno for a pipe closed under a write in progress
  // (ERROR_BROKEN_PIPE) but not for one whose reader closed it before the
  // write (ERROR_NO_DATA) or never had one (ERROR_PIPE_NOT_CONNECTED, as Wine
  // says): those come as EINVAL, and only the system's own code tells them
  // from a true fault.
  if (error == EINVAL) {
    const unsigned long cause = _doserrno;
    if (cause == ERROR_NO_DATA || cause == ERROR_PIPE_NOT_CONNECTED || cause == ERROR_BROKEN_PIPE) {
      return WriteFailure::readerGone;
    }
  }
  return WriteFailure::lost;
}

// Windows' pipes and files block; a full one is never said to be.
void waitForRoom(int) {
  Sleep(1);
}

// No signals reach a Windows thread.
std::thread startWriter(std::function<void()> loop) {
  return std::thread(std::move(loop));
}

// A write to a pipe nobody reads fails with an error; nothing kills the
// process.
void ignoreBrokenPipes() {}

}  // namespace pelinvort

#include "shell/desktop/trace_output.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <csignal>

#include "shell/desktop/move_trace.h"

namespace pelinvort {

WriteFailure writeFailure(int error) {
  if (error == EINTR) return WriteFailure::retry;
  if (error == EAGAIN || error == EWOULDBLOCK) return WriteFailure::waitForRoom;
  if (error == EPIPE) return WriteFailure::readerGone;
  return WriteFailure::lost;
}

void waitForRoom(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  ::poll(&ready, 1, -1);
}

std::thread startWriter(std::function<void()> loop) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread(std::move(loop));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

void ignoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace pelinvort

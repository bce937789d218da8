#include "shell/move_trace.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>

namespace pelinvort {

void MoveTrace::write(int moves) {
  char line[16];
  auto [end, ec] = std::to_chars(line, line + sizeof line - 1, moves);
  if (ec != std::errc{}) return;
  *end++ = '\n';
  const char* from = line;
  while (from < end) {
    const ssize_t written = ::write(fd_, from, static_cast<std::size_t>(end - from));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // reader gone or output closed: drop the line
    from += written;
  }
}

void ignoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace pelinvort

#include "shell/move_trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace pelinvort {
namespace {

std::string drain(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

TEST(MoveTrace, WritesOneDecimalLinePerCallAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  MoveTrace trace(fds[1]);
  trace.write(0);
  trace.write(7);
  trace.write(2147483647);
  close(fds[1]);  // nothing buffered on our side: the lines are already in the pipe
  EXPECT_EQ(drain(fds[0]), "0\n7\n2147483647\n");
  close(fds[0]);
}

TEST(MoveTrace, AReaderThatHasGoneAwayIsNotFatal) {
  ignoreBrokenPipes();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  MoveTrace trace(fds[1]);
  for (int i = 0; i < 1000; ++i) trace.write(i);  // would die of SIGPIPE without the guard
  close(fds[1]);
}

}  // namespace
}  // namespace pelinvort

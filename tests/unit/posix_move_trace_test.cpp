// The trace on what only POSIX systems have: pipes of a set size, terminals,
// a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/desktop/move_trace.h"
#include "tests/unit/trace_reading.h"

namespace pelinvort {
namespace {

bool blocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// The pipe is full and nobody reads: write() still returns at once, the
// backlog stays within its bound, and once the reader reads it gets a gapless
// run of the first lines, the later ones in order, and one notice of the gap.
TEST(MoveTrace, AStalledPipeKeepsTheFirstLinesUpToTheBoundThenGoesOn) {
  Pipe out;
  Pipe notices;
  ASSERT_EQ(fcntl(out.fds[1], F_SETPIPE_SZ, 4096), 4096);
  constexpr std::size_t KEPT = 10000;
  MoveTrace trace(out.fds[1], KEPT, notices.fds[1]);
  for (int i = 0; i < 100000; ++i) trace.write(i);  // about 490 kB: far past pipe and bound
  EXPECT_TRUE(blocking(out.fds[1]));

  Reader reader(out.fds[0]);
  // Once the backlog has drained, lines are kept again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (reader.got().find("\n1000000\n") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the kept lines never came";
    trace.write(1000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  trace.write(1000001);
  trace.finish();
  out.closeWrite();
  reader.join();
  notices.closeWrite();
  Reader notice(notices.fds[0]);
  notice.join();

  const std::vector<int> counts = numbers(reader.got());
  ASSERT_FALSE(counts.empty());
  std::size_t first = 0;  // the gapless run 0, 1, 2, ...
  while (first < counts.size() && counts[first] == static_cast<int>(first)) ++first;
  std::size_t stalled = 0;  // the lines kept while nobody read
  std::size_t stalledBytes = 0;
  while (stalled < counts.size() && counts[stalled] < 1000000) {
    stalledBytes += std::to_string(counts[stalled]).size() + 1;
    if (stalled > 0) {
      ASSERT_GT(counts[stalled], counts[stalled - 1]) << "line " << stalled;
    }
    ++stalled;
  }
  // Filled to within a line of the bound before the first gap; more only as
  // the pipe, 4096 bytes, took some.
  EXPECT_GE(stalledBytes, KEPT - 6);
  EXPECT_LE(stalledBytes, KEPT + 4096);
  std::size_t firstBytes = 0;
  for (std::size_t i = 0; i < first; ++i) firstBytes += std::to_string(counts[i]).size() + 1;
  EXPECT_GE(firstBytes, KEPT - 6);
  for (std::size_t i = stalled + 1; i < counts.size(); ++i) ASSERT_GE(counts[i], counts[i - 1]);
  EXPECT_EQ(counts.back(), 1000001);
  EXPECT_EQ(notice.got(),
            "pelinvort: standard output is not being read; move counts past the 10000 bytes "
            "kept are dropped\n");
}

// A terminal stopped with Ctrl-S blocks its writers; the game must not be one.
TEST(MoveTrace, AStoppedTerminalDoesNotHoldUpTheWriterAndGetsEveryLineWhenItGoesOn) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);  // no "\r" added, so the bytes read are the lines written
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
  {
    MoveTrace trace(terminal);
    for (int i = 0; i < 20000; ++i) trace.write(i);
    pollfd anything{master, POLLIN, 0};
    EXPECT_EQ(poll(&anything, 1, 0), 0) << "the stopped terminal let output through";
    EXPECT_TRUE(blocking(terminal));
    ASSERT_EQ(tcflow(terminal, TCOON), 0);
    Reader reader(master);
    trace.finish();
    close(terminal);  // the reader then meets EIO
    reader.join();
    EXPECT_EQ(reader.got(), linesFrom(0, 19999));
  }
  close(master);
}

// Output that takes nothing: the trace goes on, drops the lines, and says why
// once, on the notices.
TEST(MoveTrace, AFailingWriteIsToldOnceWithItsCause) {
  ignoreBrokenPipes();
  struct Case {
    const char* output;
    int (*open)();
    int cause;
  };
  const Case cases[] = {
      {"a full disk (/dev/full)", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
      {"a terminal whose other side has closed",
       [] {
         const int master = posix_openpt(O_RDWR | O_NOCTTY);
         if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
         const int terminal = ::open(ptsname(master), O_WRONLY | O_NOCTTY | O_CLOEXEC);
         close(master);
         return terminal;
       },
       EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const int out = c.open();
    ASSERT_GE(out, 0) << std::strerror(errno);
    Pipe notices;
    {
      MoveTrace trace(out, MoveTrace::KEPT_BYTES, notices.fds[1]);
      for (int i = 0; i < 100000; ++i) trace.write(i);  // some 120 chunks, each failing
      trace.finish();
    }
    close(out);
    notices.closeWrite();
    Reader told(notices.fds[0]);
    told.join();
    EXPECT_EQ(told.got(), std::string("pelinvort: cannot write to standard output (") +
                              std::strerror(c.cause) + "); move counts are dropped\n");
  }
}

}  // namespace
}  // namespace pelinvort

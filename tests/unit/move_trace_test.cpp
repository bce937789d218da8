#include "shell/desktop/move_trace.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/unit/trace_reading.h"

namespace pelinvort {
namespace {

TEST(MoveTrace, AReaderThatKeepsUpGetsEveryLineInOrder) {
  Pipe out;
  Reader reader(out.fds[0]);
  {
    MoveTrace trace(out.fds[1]);
    for (int i = 0; i <= 200000; ++i) trace.write(i);
    trace.write(INT_MAX);
  }  // the trace has written everything when it is gone
  out.closeWrite();
  reader.join();
  EXPECT_EQ(reader.got(), linesFrom(0, 200000) + "2147483647\n");
}

// Nothing more is written, nothing is said (Windows tells this as EINVAL:
// no failure to report either), and finishing does not wait.
TEST(MoveTrace, AReaderThatHasGoneAwayIsNotFatalNorToldAndCostsNoWait) {
  ignoreBrokenPipes();
  Pipe out;
  out.closeRead();
  Pipe notices;
  {
    MoveTrace trace(out.fds[1], MoveTrace::KEPT_BYTES, notices.fds[1]);
    for (int i = 0; i < 100000; ++i) trace.write(i);  // would die of SIGPIPE without the guard
    trace.finish();  // and returns: nothing is kept for a reader that has gone
  }
  notices.closeWrite();
  Reader told(notices.fds[0]);
  told.join();
  EXPECT_EQ(told.got(), "");
}

}  // namespace
}  // namespace pelinvort

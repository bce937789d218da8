#pragma once

namespace pelinvort {

// Writes one decimal line per call to a file descriptor, at once, so that
// a program reading the pipe sees it in the same frame. A reader that has
// gone away is not the game's problem: the line is dropped.
class MoveTrace {
 public:
  explicit MoveTrace(int fd) : fd_(fd) {}
  void write(int moves);

 private:
  int fd_;
};

// Keeps a closed pipe from killing the process; failed writes then return EPIPE.
void ignoreBrokenPipes();

}  // namespace pelinvort

#pragma once

#include <memory>

namespace pelinvort {

// What a frame does last, which each program does its own way: it hands on
// its move count and waits for the game's pace. The desktop's
// (shell/desktop/frame_end.cpp) writes through the move trace and waits for
// the frame cap; the page's (shell/web/frame_end.cpp) prints the line and
// returns at once, since the browser's timer paces its frames.

// The move counts' way out, one line each on standard output. Made before
// the window and gone after it: the lines a slow reader has not taken yet are
// written after the window has gone, as any program's output is.
class MoveOutput {
 public:
  MoveOutput();
  ~MoveOutput();
  MoveOutput(const MoveOutput&) = delete;
  MoveOutput& operator=(const MoveOutput&) = delete;

  // Never waits for the reader.
  void write(int moves);

 private:
  struct Way;  // the program's own, where it needs one
  std::unique_ptr<Way> way_;
};

// Holds the frame loop to the game's pace. Started once the window is up.
class FramePace {
 public:
  FramePace();
  ~FramePace();
  FramePace(const FramePace&) = delete;
  FramePace& operator=(const FramePace&) = delete;

  // Returns when the next frame may start.
  void wait();

 private:
  struct Way;
  std::unique_ptr<Way> way_;
};

}  // namespace pelinvort

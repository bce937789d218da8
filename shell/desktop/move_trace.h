#pragma once

#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace pelinvort {

// Writes one decimal line per call to a file descriptor without ever making
// the caller wait for the reader. The lines go into a queue that a thread of
// the trace's own writes out with plain blocking writes, so the descriptor,
// perhaps a terminal the shell shares, is never switched to non-blocking. A
// reader that stalls (a full pipe, `less` left on its first page, a terminal
// stopped with Ctrl-S) gets every line, in order, once it reads again.
//
// What is kept for a stalled reader is bounded: a line that would take the
// backlog past `keptBytes` is dropped, and one line on `notices` says so,
// once, after the last line written before the first gap. Lines are kept
// again as soon as there is room. A reader that has gone away (EPIPE) gets
// nothing more and costs nothing. A write that fails otherwise (no space
// left, an I/O error) loses its lines, and one line on `notices` names the
// cause, once.
class MoveTrace {
 public:
  // A day at 100 frames a second is about 40 MB of lines.
  static constexpr std::size_t KEPT_BYTES = std::size_t{64} << 20;

  explicit MoveTrace(int fd, std::size_t keptBytes = KEPT_BYTES, int notices = STDERR_FILENO);
  // Finishes: what is kept is written first.
  ~MoveTrace();
  MoveTrace(const MoveTrace&) = delete;
  MoveTrace& operator=(const MoveTrace&) = delete;

  // Never waits for the reader.
  void write(int moves);

  // Waits until every kept line is written, or the reader has gone away;
  // lines handed in afterwards are dropped.
  void finish();

 private:
  void writeOut();
  bool noticeDue() const;

  const int fd_;
  const std::size_t keptBytes_;
  const int notices_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> chunks_;  // oldest first
  std::string spare_;               // a written chunk, kept to spare an allocation
  std::size_t kept_ = 0;            // taken in and not yet written
  std::uint64_t takenIn_ = 0;       // bytes ever taken in
  std::uint64_t handled_ = 0;       // of those, written or dropped by the writer
  std::uint64_t gapAt_ = 0;         // takenIn_ when the first line was dropped
  bool dropped_ = false;
  bool told_ = false;
  bool finishing_ = false;

  std::thread writer_;
};

// Room for any line the trace writes.
using MoveLine = std::array<char, 16>;

// Writes the trace's line for `moves` into `line`: the count in decimal and a
// newline. Returns its length.
std::size_t formatMoveLine(int moves, MoveLine& line);

// Keeps a closed pipe from killing the process; failed writes then return EPIPE.
void ignoreBrokenPipes();

}  // namespace pelinvort

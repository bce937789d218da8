#include "shell/desktop/move_trace.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "shell/desktop/trace_output.h"

namespace pelinvort {

namespace {

// One write(2) each; small enough that a backlog frees memory as it drains.
constexpr std::size_t CHUNK_BYTES = 4096;

enum class Outcome { written, dropped, readerGone };

// Plain blocking writes. Should someone else have made the descriptor
// non-blocking, wait for it instead of spinning. A dropped chunk leaves the
// cause in `error`.
Outcome writeAll(int fd, const char* from, std::size_t size, int& error) {
  while (size > 0) {
    const auto written = ::write(fd, from, size);
    if (written > 0) {
      from += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0) {
      error = EIO;  // a write that takes nothing will not take more
      return Outcome::dropped;
    }
    const int cause = errno;
    switch (writeFailure(cause)) {
      case WriteFailure::retry:
        continue;
      case WriteFailure::waitForRoom:
        waitForRoom(fd);
        continue;
      case WriteFailure::readerGone:
        return Outcome::readerGone;
      case WriteFailure::lost:
        error = cause;  // output closed, disk full, ...: this chunk is lost
        return Outcome::dropped;
    }
  }
  return Outcome::written;
}

}  // namespace

MoveTrace::MoveTrace(int fd, std::size_t keptBytes, int notices)
    : fd_(fd), keptBytes_(keptBytes), notices_(notices) {}

MoveTrace::~MoveTrace() {
  finish();
}

std::size_t formatMoveLine(int moves, MoveLine& line) {
  // An int always fits, with room for the newline.
  char* end = std::to_chars(line.data(), line.data() + line.size() - 1, moves).ptr;
  *end++ = '\n';
  return static_cast<std::size_t>(end - line.data());
}

void MoveTrace::write(int moves) {
  MoveLine line;
  const std::size_t size = formatMoveLine(moves, line);
  {
    const std::lock_guard lock(mutex_);
    if (finishing_) return;
    // Started with the first line, not at start-up: the window's libraries
    // fork a helper then, and that copy of the process should not carry a
    // writer it does not run.
    if (!writer_.joinable()) writer_ = startWriter([this] { writeOut(); });
    if (kept_ + size > keptBytes_) {
      if (!dropped_) gapAt_ = takenIn_;
      dropped_ = true;
      return;
    }
    if (chunks_.empty() || chunks_.back().size() + size > CHUNK_BYTES) {
      chunks_.push_back(std::move(spare_));
      spare_ = std::string();
      chunks_.back().reserve(CHUNK_BYTES);
    }
    chunks_.back().append(line.data(), size);
    kept_ += size;
    takenIn_ += size;
  }
  wake_.notify_one();
}

void MoveTrace::finish() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

bool MoveTrace::noticeDue() const {
  return dropped_ && !told_ && handled_ >= gapAt_;
}

void MoveTrace::writeOut() {
  bool readerGone = false;
  bool failureTold = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !chunks_.empty() || finishing_ || noticeDue(); });
    if (noticeDue()) {
      told_ = true;
      const std::string notice =
          "pelinvort: standard output is not being read; move counts "
          "past the " +
          std::to_string(keptBytes_) + " bytes kept are dropped\n";
      lock.unlock();
      int ignored = 0;
      writeAll(notices_, notice.data(), notice.size(), ignored);
      lock.lock();
      continue;
    }
    if (chunks_.empty()) return;  // finishing, and everything is out
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    lock.unlock();
    if (!readerGone) {
      int error = 0;
      const Outcome outcome = writeAll(fd_, chunk.data(), chunk.size(), error);
      readerGone = outcome == Outcome::readerGone;
      // Said once, like the dropped lines; the next chunks are tried all the
      // same, should the disk have room again.
      if (outcome == Outcome::dropped && !failureTold) {
        failureTold = true;
        const std::string notice = "pelinvort: cannot write to standard output (" +
                                   std::generic_category().message(error) +
                                   "); move counts are dropped\n";
        int ignored = 0;
        writeAll(notices_, notice.data(), notice.size(), ignored);
      }
    }
    lock.lock();
    kept_ -= chunk.size();
    handled_ += chunk.size();
    chunk.clear();
    if (spare_.capacity() < chunk.capacity()) spare_ = std::move(chunk);
  }
}

}  // namespace pelinvort

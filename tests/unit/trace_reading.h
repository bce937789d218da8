#pragma once

// What the move trace's tests read its lines with: a pipe, a reader in a
// thread of its own, and the lines expected.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelinvort {

// Reads a descriptor in a thread of its own until it ends (EOF, or EIO on a
// terminal whose other side has closed).
class Reader {
 public:
  explicit Reader(int fd) : thread_([this, fd] { run(fd); }) {}
  ~Reader() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string got() {
    const std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  void run(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      const std::lock_guard lock(mutex_);
      got_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::mutex mutex_;
  std::string got_;
  std::thread thread_;
};

inline std::string linesFrom(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += std::to_string(i) + '\n';
  return out;
}

inline std::vector<int> numbers(const std::string& text) {
  std::vector<int> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) break;
    out.push_back(std::stoi(text.substr(from, end - from)));
    from = end + 1;
  }
  return out;
}

struct Pipe {
  Pipe() {
#ifdef _WIN32
    if (_pipe(fds, 65536, _O_BINARY) != 0) std::abort();
#else
    if (pipe(fds) != 0) std::abort();
#endif
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void closeWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

}  // namespace pelinvort

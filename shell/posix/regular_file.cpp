#include "shell/sdl/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace pelinvort {

namespace {

std::string notAFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a directory"
                     : S_ISFIFO(mode) ? "a named pipe"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                                      : "something else";
  return std::string("it is ") + kind + ", not a regular file";
}

std::string cause(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::FILE* openRegularFile(const std::string& name, std::string& whyNot) {
  // Non-blocking, so that a named pipe with no writer or a device that waits
  // for a line is opened at once and then refused; no terminal becomes ours.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all (ENXIO); say what it is. The name is
    // looked at again only to word the refusal.
    struct stat seen {};
    if (::stat(name.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
      whyNot = notAFile(seen.st_mode);
    } else {
      whyNot = cause(error);
    }
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    whyNot = cause(errno);
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(opened.st_mode)) {
    whyNot = notAFile(opened.st_mode);
    ::close(fd);
    return nullptr;
  }
  // Only the open had to be kept from waiting; a regular file reads as ever.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    whyNot = cause(errno);
    ::close(fd);
  }
  return file;
}

// tmpfile()'s, in the temporary folder and already unlinked.
int openScratchFile() {
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) return -1;
  const int fd = ::dup(::fileno(scratch));
  std::fclose(scratch);  // the file lives on through fd
  return fd;
}

}  // namespace pelinvort

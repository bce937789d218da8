#include "shell/sdl/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace pelinvort {

namespace {

std::string notAFile(unsigned short mode) {
  const char* kind = (mode & _S_IFMT) == _S_IFDIR   ? "a directory"
                     : (mode & _S_IFMT) == _S_IFIFO ? "a pipe"
                     : (mode & _S_IFMT) == _S_IFCHR ? "a character device"
                                                    : "something else";
  return std::string("it is ") + kind + ", not a regular file";
}

std::string cause(int error) {
  return std::generic_category().message(error);
}

}  // namespace

// Windows opens nothing that waits (its pipes live in their own namespace,
// not among the pictures); its devices (NUL, CON) and folders are refused.
std::FILE* openRegularFile(const std::string& name, std::string& whyNot) {
  const int fd = _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    const int error = errno;
    // A folder cannot be opened at all (EACCES); say what it is. The name is
    // looked at again only to word the refusal.
    struct _stat64 seen {};
    if (_stat64(name.c_str(), &seen) == 0 && (seen.st_mode & _S_IFMT) != _S_IFREG) {
      whyNot = notAFile(seen.st_mode);
    } else {
      whyNot = cause(error);
    }
    return nullptr;
  }
  struct _stat64 opened {};
  if (_fstat64(fd, &opened) != 0) {
    whyNot = cause(errno);
    _close(fd);
    return nullptr;
  }
  if ((opened.st_mode & _S_IFMT) != _S_IFREG) {
    whyNot = notAFile(opened.st_mode);
    _close(fd);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    whyNot = cause(errno);
    _close(fd);
  }
  return file;
}

}  // namespace pelinvort

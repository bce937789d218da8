#include "shell/sdl/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

// In the user's temporary folder: the C runtime's tmpfile() makes its file
// at the root of the current drive, which a standard user may not write to
// (C:\) and which a USB stick would show.
int openScratchFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return -1;
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder, L"pel", 0, name) == 0) return -1;
  // Windows removes it once the last handle to it is closed, however the
  // game ends.
  const HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  return fd;
}

}  // namespace pelinvort

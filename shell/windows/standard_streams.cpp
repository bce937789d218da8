#include "shell/desktop/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace pelinvort {

namespace {

bool given(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Points descriptor `fd` at the console this process has attached to.
void toConsole(int fd) {
  const int console = _open("CONOUT$", _O_WRONLY | _O_BINARY);
  if (console < 0) return;
  if (console != fd) {
    _dup2(console, fd);
    _close(console);
  }
}

}  // namespace

void prepareStandardStreams() {
  // The game is a windowed program: double-clicked, it opens no console.
  // Its output still goes where the starter sent it, a file or a pipe; started
  // from a console and not redirected, it writes to that console.
  const bool out = given(STD_OUTPUT_HANDLE);
  const bool err = given(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) toConsole(1);
    if (!err) toConsole(2);
  }
  // Lines end in "\n" alone, as everywhere else: text mode would add "\r".
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

}  // namespace pelinvort

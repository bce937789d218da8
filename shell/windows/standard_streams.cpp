#include "shell/desktop/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

// Whether a failed start's line on standard error reaches anyone: a file, a
// pipe or a console. Started from Explorer the game has none of them.
bool errorsSeen = false;
// The console's output code page before the game set it to UTF-8, or 0.
UINT consoleCodePage = 0;

bool given(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool aConsole(DWORD stream) {
  DWORD mode = 0;
  return given(stream) && GetConsoleMode(GetStdHandle(stream), &mode) != 0;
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

// The console is the starter's (cmd.exe's): it gets its own code page back.
void restoreCodePage() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
}

std::wstring wide(const std::string& utf8) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
  }
  return text;
}

}  // namespace

void prepareStandardStreams() {
  // The game is a windowed program: double-clicked, it opens no console.
  // Its output still goes where the starter sent it, a file or a pipe; started
  // from a console and not redirected, it writes to that console.
  const bool out = given(STD_OUTPUT_HANDLE);
  const bool err = given(STD_ERROR_HANDLE);
  bool attached = false;
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    attached = true;
    if (!out) toConsole(1);
    if (!err) toConsole(2);
  }
  errorsSeen = err || attached;
  // The lines are UTF-8 (a folder's name in a failed start's line): a
  // console in its OEM code page would show "ö" as two other characters.
  if (attached || aConsole(STD_OUTPUT_HANDLE) || aConsole(STD_ERROR_HANDLE)) {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restoreCodePage);
    } else {
      consoleCodePage = 0;
    }
  }
  // Lines end in "\n" alone, as everywhere else: text mode would add "\r".
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

void tellStartupError(const std::exception& error) {
  std::string line = std::string("pelinvort: ") + error.what();
  // Run from inside the zip, Windows copies the program alone to a folder of
  // its own; copied or started elsewhere, it finds nothing beside it either.
  if (dynamic_cast<const GameFileError*>(&error) != nullptr) {
    line += ". Unzip the whole pelinvort folder, then start pelinvort.exe from that folder.";
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // Nobody would see the line: the player sees a box, and the game ends once
  // it is dismissed. Whoever reads standard error never waits on one.
  if (!errorsSeen) {
    MessageBoxW(nullptr, wide(line).c_str(), L"Pelinvort cannot start",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
}

}  // namespace pelinvort

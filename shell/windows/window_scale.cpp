#include "shell/sdl/window_scale.h"

#include <windows.h>

#include <algorithm>

#include "board/geometry.h"

namespace pelinvort {

// The manifest declares the game DPI aware, so Windows stretches nothing and
// tells the display's own DPI. The game takes the largest whole multiple of
// its size the display's scale allows (1 at 100 to 199 %, 2 at 200 %...): a
// scale between two is rounded down, never blurred, and a window that would
// not fit the desktop's room for windows is made smaller.
int windowScale() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  int scale = std::max(1, dpi / USER_DEFAULT_SCREEN_DPI);
  RECT room{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &room, 0)) return scale;
  for (; scale > 1; --scale) {
    // The window with its frame, as SDL makes one of a fixed size.
    RECT frame{0, 0, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
    AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
    if (frame.right - frame.left <= room.right - room.left &&
        frame.bottom - frame.top <= room.bottom - room.top) {
      break;
    }
  }
  return scale;
}

}  // namespace pelinvort

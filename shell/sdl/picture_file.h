#pragma once

#include <string>

#include "shell/sdl/handles.h"

namespace pelinvort {

// Opens a picture's file for SDL_image without ever waiting on it. Only a
// regular file is read; a named pipe, a socket, a device or a directory is
// refused at once. The check is made on the descriptor that is then read, so
// what is read is what was checked. On failure, returns null and says why in
// `whyNot`.
StreamHandle openPictureFile(const std::string& name, std::string& whyNot);

}  // namespace pelinvort

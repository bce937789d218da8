#include "shell/sdl/picture_file.h"

#include <cstdio>

#include "shell/sdl/regular_file.h"

namespace pelinvort {

StreamHandle openPictureFile(const std::string& name, std::string& whyNot) {
  std::FILE* file = openRegularFile(name, whyNot);
  if (file == nullptr) return nullptr;
  // Streamed rather than read whole: the file's bytes never sit in memory.
  StreamHandle stream(SDL_RWFromFP(file, SDL_TRUE));
  if (!stream) {
    whyNot = SDL_GetError();
    std::fclose(file);
  }
  return stream;
}

}  // namespace pelinvort

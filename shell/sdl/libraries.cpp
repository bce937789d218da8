#include "shell/sdl/libraries.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

Libraries::Libraries() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    throw StartupError(std::string("cannot start the video system (is there a display?): ") +
                       SDL_GetError());
  }
  const int wanted = IMG_INIT_JPG | IMG_INIT_PNG;
  if ((IMG_Init(wanted) & wanted) != wanted) {
    const std::string reason = IMG_GetError();
    IMG_Quit();
    SDL_Quit();
    throw StartupError("cannot start the JPEG and PNG decoders: " + reason);
  }
  image_ = true;
  if (TTF_Init() != 0) {
    const std::string reason = TTF_GetError();
    IMG_Quit();
    SDL_Quit();
    throw StartupError("cannot start the font library: " + reason);
  }
  ttf_ = true;
}

Libraries::~Libraries() {
  if (ttf_) TTF_Quit();
  if (image_) IMG_Quit();
  SDL_Quit();
}

}  // namespace pelinvort

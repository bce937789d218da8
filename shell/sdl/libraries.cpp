#include "shell/sdl/libraries.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

#include "shell/sdl/startup_error.h"
#include "shell/sdl/stderr_capture.h"

namespace pelinvort {

namespace {

void startVideo() {
  // Drivers SDL tries and drops say so on stderr (libwayland with no
  // session, say): chatter, when the failure is told in one line anyway.
  StderrCapture probeChatter;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    probeChatter.drop();
    throw StartupError(std::string("cannot start the video system (is there a display?): ") +
                       SDL_GetError());
  }
  // With no display SDL falls back to drivers that draw nowhere; a game
  // nobody can see or close is worse than a clear failure.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool headless = driver != nullptr &&
                        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (headless && (asked == nullptr || SDL_strcasestr(asked, driver) == nullptr)) {
    probeChatter.drop();
    SDL_Quit();
    const char* display = SDL_getenv("DISPLAY");
    throw StartupError(std::string("cannot open a window: no display (DISPLAY is ") +
                       (display ? std::string("\"") + display + "\"" : "not set") + ")");
  }
}

}  // namespace

Libraries::Libraries() {
  startVideo();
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

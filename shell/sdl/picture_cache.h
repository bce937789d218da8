#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "board/picture.h"
#include "shell/sdl/handles.h"

namespace pelinvort {

// Decodes each file once, scaled to one cell, and hands out shared handles.
class PictureCache final : public PictureLoader {
 public:
  explicit PictureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

  // Reads from the current working directory; throws StartupError naming
  // the file and the reason.
  Picture load(std::string_view fileName) override;

  SDL_Texture* texture(Picture picture) const {
    return entries_[static_cast<std::size_t>(picture.id)].texture.get();
  }

 private:
  struct Entry {
    std::string fileName;
    TextureHandle texture;
  };

  SDL_Renderer* renderer_;
  std::vector<Entry> entries_;
};

}  // namespace pelinvort

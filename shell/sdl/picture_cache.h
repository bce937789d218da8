#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "board/picture.h"
#include "shell/sdl/handles.h"

namespace pelinvort {

// Decodes each file once, scaled to one cell, and hands out shared handles.
// The cell-sized pictures stay in memory, so that their textures can be
// made again when a renderer loses them, without reading the files again.
class PictureCache final : public PictureLoader {
 public:
  explicit PictureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

  // Reads from the current working directory; throws StartupError naming
  // the file and the reason.
  Picture load(std::string_view fileName) override;

  SDL_Texture* texture(Picture picture) const {
    return entries_[static_cast<std::size_t>(picture.id)].texture.get();
  }

  // Before the renderer goes, or after it lost its textures.
  void dropTextures();
  // Throws StartupError when a texture cannot be made.
  void makeTextures(SDL_Renderer* renderer);

 private:
  struct Entry {
    std::string fileName;
    SurfaceHandle cell;
    TextureHandle texture;
    bool blended = false;
  };

  void makeTexture(Entry& entry);

  SDL_Renderer* renderer_;
  std::vector<Entry> entries_;
};

}  // namespace pelinvort

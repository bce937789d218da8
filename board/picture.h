#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pelinvort {

// A handle to a decoded picture; what it points at belongs to the loader.
struct Picture {
  std::int32_t id = -1;
  bool operator==(const Picture&) const = default;
};

inline constexpr std::string_view PLAYER_PICTURE = "player.jpg";
inline constexpr std::string_view BLOCK_PICTURE = "Alien2_0.png";
inline constexpr std::string_view PHYS_BLOCK_PICTURE = "texturakamnya.jpg";
inline constexpr std::string_view VIRUS_PICTURE = "Alien3_0.png";
inline constexpr std::string_view CRYSTAL_PICTURE = "8.png";

// In the order start-up reads them: the player's first.
inline constexpr std::array<std::string_view, 5> PICTURE_FILES = {
    PLAYER_PICTURE, BLOCK_PICTURE, PHYS_BLOCK_PICTURE, VIRUS_PICTURE, CRYSTAL_PICTURE};

// Handed in by the shell, so the board never touches a file or a window.
// load() either returns a usable handle or throws.
class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  virtual Picture load(std::string_view fileName) = 0;
};

// One handle per kind, read once and shared by every tile of that kind.
struct Pictures {
  Picture player;
  Picture block;
  Picture physBlock;
  Picture virus;
  Picture crystal;
};

// Read in PICTURE_FILES' order.
inline Pictures loadPictures(PictureLoader& loader) {
  Pictures p;
  p.player = loader.load(PLAYER_PICTURE);
  p.block = loader.load(BLOCK_PICTURE);
  p.physBlock = loader.load(PHYS_BLOCK_PICTURE);
  p.virus = loader.load(VIRUS_PICTURE);
  p.crystal = loader.load(CRYSTAL_PICTURE);
  return p;
}

}  // namespace pelinvort

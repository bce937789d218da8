// The least program that does the game's per-frame platform work: the same
// window, pictures, text and frame cap, with no game rules. Comparing the
// game with it tells what the rules and the game's own drawing add.
// PELINVORT_FLOOR_TILES=none makes it the limit: everything but the tiles
// (clear, text, present, trace line, cap), the least a game frame can cost.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "shell/frame_cap.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/window_screen.h"

namespace {

struct Deleter : pelinvort::SdlDeleter {
  using pelinvort::SdlDeleter::operator();
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
template <typename T>
using Handle = std::unique_ptr<T, Deleter>;

[[noreturn]] void fail(const std::string& what, const char* detail) {
  throw std::runtime_error(what + ": " + detail);
}

struct Libraries {
  Libraries() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_Init", SDL_GetError());
    if (TTF_Init() != 0) {
      SDL_Quit();
      fail("TTF_Init", TTF_GetError());
    }
  }
  ~Libraries() {
    TTF_Quit();
    SDL_Quit();
  }
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;
};

std::string fontPath(const char* query) {
  Handle<FcPattern> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(query)));
  if (!pattern) fail("fontconfig", query);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Handle<FcPattern> found(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
    fail("fontconfig finds no font for", query);
  }
  return reinterpret_cast<const char*>(file);
}

constexpr std::array<const char*, 5> kFiles = {"player.jpg", "Alien2_0.png", "texturakamnya.jpg",
                                               "Alien3_0.png", "8.png"};
using Tiles = std::array<Handle<SDL_Texture>, kFiles.size()>;

// A 30x30 texture of the picture; opaque pictures skip blending, as the
// game's tiles may.
Handle<SDL_Texture> loadTile(SDL_Renderer* renderer, const char* file) {
  Handle<SDL_Surface> loaded(IMG_Load(file));
  if (!loaded) fail(std::string("cannot read ") + file, IMG_GetError());
  Handle<SDL_Surface> picture(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  Handle<SDL_Surface> tile(SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!picture || !tile) fail("surface", SDL_GetError());
  SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
  if (SDL_BlitScaled(picture.get(), nullptr, tile.get(), nullptr) != 0) {
    fail("SDL_BlitScaled", SDL_GetError());
  }
  bool opaque = true;
  for (int y = 0; y < tile->h && opaque; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(tile->pixels) + y * tile->pitch);
    for (int x = 0; x < tile->w; ++x) {
      if ((row[x] >> 24) != 0xff) {
        opaque = false;
        break;
      }
    }
  }
  Handle<SDL_Texture> texture(SDL_CreateTextureFromSurface(renderer, tile.get()));
  if (!texture) fail("SDL_CreateTextureFromSurface", SDL_GetError());
  SDL_SetTextureBlendMode(texture.get(), opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return texture;
}

// A board like a fresh deal: the player, then every cell (nine in eleven
// the block, one each the falling block and the virus), then five crystals
// over it: 198 copies.
void drawFreshDeal(SDL_Renderer* r, const Tiles& tiles) {
  const SDL_Rect playerCell{30, 30, 30, 30};
  SDL_RenderCopy(r, tiles[0].get(), nullptr, &playerCell);
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 12; ++y) {
      const int draw = (x * 12 + y) % 11;
      const std::size_t picture = draw <= 8 ? 1 : draw == 9 ? 3 : 2;
      const SDL_Rect cell{x * 30, y * 30, 30, 30};
      SDL_RenderCopy(r, tiles[picture].get(), nullptr, &cell);
    }
  }
  for (int i = 0; i < 5; ++i) {
    const SDL_Rect cell{(i * 7 % 16) * 30, (i * 5 % 12) * 30, 30, 30};
    SDL_RenderCopy(r, tiles[4].get(), nullptr, &cell);
  }
}

int run() {
  Libraries libraries;
  // With no X server SDL falls back to drawing off screen: nothing to measure.
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && (SDL_strcmp(video, "offscreen") == 0 || SDL_strcmp(video, "dummy") == 0)) {
    fail("no display", video);
  }
  Handle<SDL_Window> window(SDL_CreateWindow("Pelinvort floor", SDL_WINDOWPOS_UNDEFINED,
                                             SDL_WINDOWPOS_UNDEFINED, 480, 360, SDL_WINDOW_SHOWN));
  if (!window) fail("SDL_CreateWindow", SDL_GetError());
  // The game's own choice of renderer, so that both draw the same way.
  pelinvort::WindowScreen screen(window.get());
  SDL_Renderer* r = screen.renderer();
  constexpr SDL_Rect whole{0, 0, 480, 360};

  Tiles tiles;
  for (std::size_t i = 0; i < kFiles.size(); ++i) tiles[i] = loadTile(r, kFiles[i]);

  const std::string font = fontPath("DejaVu Sans:condensed:bold");
  Handle<TTF_Font> face(TTF_OpenFont(font.c_str(), 20));
  if (!face) fail("TTF_OpenFont " + font, TTF_GetError());
  Handle<SDL_Surface> textSurface(TTF_RenderUTF8_Blended(face.get(), "score: 0", {0, 0, 240, 255}));
  if (!textSurface) fail("TTF_RenderUTF8_Blended", TTF_GetError());
  Handle<SDL_Texture> text(SDL_CreateTextureFromSurface(r, textSurface.get()));
  if (!text) fail("SDL_CreateTextureFromSurface", SDL_GetError());
  const SDL_Rect textRect{0, 0, textSurface->w, textSurface->h};

  // Read once, so the limit runs the floor's very code but for the copies.
  const char* tilesChoice = SDL_getenv("PELINVORT_FLOOR_TILES");
  const bool drawTiles = !(tilesChoice && std::string(tilesChoice) == "none");

  pelinvort::FrameCap cap;
  // PELINVORT_FLOOR_CAP=sdl_delay swaps in the common millisecond cap
  // (SDL_GetTicks and SDL_Delay), to compare caps with the same measurement.
  const char* capChoice = SDL_getenv("PELINVORT_FLOOR_CAP");
  const bool sdlDelayCap = capChoice && std::string(capChoice) == "sdl_delay";
  Uint32 frameStartTicks = SDL_GetTicks();
  bool running = true;
  bool inGame = false;
  long moves = 0;
  while (running) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = false;
      if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
      switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_SPACE:
          inGame = true;
          break;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_S:
          if (inGame) ++moves;
          break;
        default:
          break;
      }
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    if (inGame) {
      std::printf("%ld\n", moves);
      std::fflush(stdout);
      if (drawTiles) drawFreshDeal(r, tiles);
      SDL_RenderCopy(r, text.get(), nullptr, &textRect);
    }
    SDL_RenderFlush(r);
    screen.show({&whole, 1});
    if (sdlDelayCap) {
      const Uint32 spent = SDL_GetTicks() - frameStartTicks;
      if (spent < 10) SDL_Delay(10 - spent);
      frameStartTicks = SDL_GetTicks();
    } else {
      cap.wait();
    }
  }
  return 0;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelinvort_floor: %s\n", error.what());
    return 1;
  }
}

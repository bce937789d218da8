// The kept board picture against drawing everything anew: seeded sessions
// played twice through the real SDL drawing code, each on a software
// renderer over its own surface, and every frame's pixels compared.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fakes.h"
#include "shell/game_state.h"
#include "shell/sdl/font_finder.h"
#include "shell/sdl/handles.h"
#include "shell/sdl/screen_painter.h"

namespace pelinvort {
namespace {

namespace fs = std::filesystem;

// The images and fonts libraries; no video driver is needed to draw on a
// surface.
struct Libraries {
  Libraries() {
    if (IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG) == 0 || TTF_Init() != 0) {
      throw std::runtime_error(std::string("cannot start SDL_image or SDL_ttf: ") + SDL_GetError());
    }
  }
  ~Libraries() {
    TTF_Quit();
    IMG_Quit();
  }
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;
};

// The pictures are read from the current folder, as the game does.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// A window without a window: an X11 window's own pixel format.
struct Screen {
  explicit Screen(ScreenPainter::Window window)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                               SDL_PIXELFORMAT_RGB888)),
        renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr) {
    if (!renderer) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    painter = std::make_unique<ScreenPainter>(renderer.get(), SDL_PIXELFORMAT_RGB888, window,
                                              findFont("impact"));
  }

  // The colour bits of pixel (x, y); the fourth byte is not shown.
  std::uint32_t at(int x, int y) const {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
    return row[x] & 0x00FFFFFFu;
  }

  SurfaceHandle surface;
  RendererHandle renderer;
  std::unique_ptr<ScreenPainter> painter;
};

// Shared by both ways of drawing: the scripted batch, no cap, no output.
class OffscreenPlatform : public Platform {
 public:
  explicit OffscreenPlatform(ScreenPainter& painter) : painter_(painter) {}
  void clear(Colour colour) override { painter_.clear(colour); }
  void takeEvents(std::vector<Event>& batch) override { batch = next; }
  void drawText(const Text& text, int x, int y) override { painter_.drawText(text, x, y); }
  void present() override { painter_.present(); }
  void waitForFrameCap() override {}
  void writeMoveCount(int) override {}

  std::vector<Event> next;

 protected:
  ScreenPainter& painter_;
};

class CachedPlatform final : public OffscreenPlatform {
 public:
  using OffscreenPlatform::OffscreenPlatform;
  void paintCell(const Rect& cell, std::span<const Picture> stack) override {
    painter_.paintCell(cell, stack);
  }
  void showBoard() override { painter_.showBoard(); }
  bool boardPictureLost() override { return painter_.takeBoardLost(); }
};

// Draws as the game did before it kept the board: on the cleared window,
// every member of every set, set after set.
class ReferencePlatform final : public OffscreenPlatform {
 public:
  ReferencePlatform(ScreenPainter& painter, const Board& board)
      : OffscreenPlatform(painter), board_(board) {}
  void paintCell(const Rect&, std::span<const Picture>) override {}
  void showBoard() override {
    forEachSet(board_, [&](const auto& set, std::size_t) { drawSet(set); });
  }
  bool boardPictureLost() override { return false; }

 private:
  template <class Kind>
  void drawSet(const TileSet<Kind>& set) {
    for (const Kind& tile : set.all()) painter_.drawPicture(tile.image(), tile.rect());
  }
  const Board& board_;
};

// What the sessions went through, summed over all of them.
struct Seen {
  int frames = 0;
  int moves = 0;
  int pushes = 0;
  int falls = 0;
  int spreads = 0;
  int gameOvers = 0;
  int resumes = 0;
  int wins = 0;
  int sharedCells = 0;   // a stone on a virus or a crystal, or two crystals
  int outOfView = 0;     // a stone or the player at x = 480, y = 360 or x < 0
  int lostPictures = 0;  // the kept picture dropped, as a renderer reset does
};

std::vector<Rect> stones(const Board& board) {
  std::vector<Rect> out;
  for (const PhysBlock& stone : board.PhysBlockG.all()) out.push_back(stone.rect());
  return out;
}

bool outOfView(const Rect& r) {
  return r.x < 0 || r.x >= SCREEN_WIDTH || r.y >= SCREEN_HEIGHT;
}

void look(const Board& board, Seen& seen) {
  for (const PhysBlock& stone : board.PhysBlockG.all()) {
    if (!board.VirusBlockG.overlapping(stone).empty() ||
        !board.CristallsG.overlapping(stone).empty()) {
      ++seen.sharedCells;
    }
    if (outOfView(stone.rect())) ++seen.outOfView;
  }
  for (const cristalli& crystal : board.CristallsG.all()) {
    if (board.CristallsG.overlapping(crystal).size() > 1) ++seen.sharedCells;
  }
  if (outOfView(board.player().rect())) ++seen.outOfView;
}

// Towards the nearest crystal, sideways first; a few random keys besides,
// Space now and then and always on the end screens.
class Player {
 public:
  explicit Player(std::uint64_t seed) : random_(seed) {}

  std::vector<Event> batch(const Game& game) {
    std::vector<Event> out;
    const int n = std::uniform_int_distribution<int>(0, 3)(random_);
    for (int i = 0; i < n; ++i) out.push_back(next(game));
    if (game.state.stage != Stage::game && chance(0.2)) out.push_back(key(Key::space));
    return out;
  }

 private:
  static Event key(Key k) { return {Event::Type::keyDown, k}; }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  Event next(const Game& game) {
    static constexpr Key MOVES[] = {Key::d, Key::a, Key::w, Key::s};
    if (chance(0.03)) return key(Key::space);
    const Rect at = game.player.rect();
    const cristalli* nearest = nullptr;
    int best = 0;
    for (const cristalli& c : game.board.CristallsG.all()) {
      const int d = std::abs(c.rect().x - at.x) + std::abs(c.rect().y - at.y);
      if (nearest == nullptr || d < best) {
        nearest = &c;
        best = d;
      }
    }
    if (nearest == nullptr || chance(0.4)) {
      return key(MOVES[std::uniform_int_distribution<int>(0, 3)(random_)]);
    }
    const Rect to = nearest->rect();
    if (to.x != at.x) return key(to.x > at.x ? Key::d : Key::a);
    return key(to.y > at.y ? Key::s : Key::w);
  }

  std::mt19937_64 random_;
};

// Where the two screens first differ, or empty.
std::string firstDifference(const Screen& a, const Screen& b, const Board& board) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        const int cellX = x / CELL * CELL;
        const int cellY = y / CELL * CELL;
        char what[160];
        std::snprintf(what, sizeof what,
                      "pixel (%d, %d) of cell (%d, %d), which holds %s: %06x, drawn anew %06x", x,
                      y, cellX, cellY, testing::cellAt(board, cellX, cellY).c_str(), a.at(x, y),
                      b.at(x, y));
        return what;
      }
    }
  }
  return {};
}

// One session, the same seed dealing the same board and the same keys to
// both games. False on the first frame whose pixels differ.
bool playSession(const fs::path& pictures, ScreenPainter::Window window, std::uint64_t seed,
                 Seen& seen) {
  Screen cachedScreen(window);
  Screen referenceScreen(ScreenPainter::Window::forgets);
  SeededRandom cachedDeal(seed);
  SeededRandom referenceDeal(seed);
  const InFolder in(pictures);
  Game cached(cachedScreen.painter->pictures(), cachedDeal);
  Game reference(referenceScreen.painter->pictures(), referenceDeal);
  CachedPlatform cachedPlatform(*cachedScreen.painter);
  ReferencePlatform referencePlatform(*referenceScreen.painter, reference.board);
  Player player(seed * 7919);
  std::mt19937_64 losses(seed);

  // Play goes on after a win: Space from the win screen runs game frames.
  constexpr int FRAMES = 400;
  for (int frame = 0; frame < FRAMES; ++frame) {
    const Stage before = cached.state.stage;
    const std::vector<Rect> stonesBefore = stones(cached.board);
    const std::size_t virusesBefore = cached.board.VirusBlockG.size();
    const int movesBefore = cached.state.virusTimer;

    cachedPlatform.next = frame < 5 ? std::vector<Event>{} : player.batch(cached);
    referencePlatform.next = cachedPlatform.next;
    if (std::bernoulli_distribution(0.005)(losses)) {
      cachedScreen.painter->boardLost();
      ++seen.lostPictures;
    }
    runFrame(cached, cachedPlatform);
    runFrame(reference, referencePlatform);
    ++seen.frames;

    const std::string difference = firstDifference(cachedScreen, referenceScreen, cached.board);
    if (!difference.empty()) {
      ADD_FAILURE() << "seed " << seed << ", frame " << frame << ": " << difference;
      return false;
    }
    if (cached.state.virusTimer != reference.state.virusTimer ||
        cached.state.stage != reference.state.stage) {
      ADD_FAILURE() << "seed " << seed << ", frame " << frame << ": the two games went apart";
      return false;
    }

    seen.moves += cached.state.virusTimer - movesBefore;
    const std::vector<Rect> stonesAfter = stones(cached.board);
    for (std::size_t i = 0; i < stonesAfter.size(); ++i) {
      if (stonesAfter[i].x != stonesBefore[i].x) ++seen.pushes;
      if (stonesAfter[i].y != stonesBefore[i].y) ++seen.falls;
    }
    if (cached.board.VirusBlockG.size() > virusesBefore) ++seen.spreads;
    const Stage after = cached.state.stage;
    if (after == Stage::gameOver && before != Stage::gameOver) ++seen.gameOvers;
    if (before == Stage::gameOver && after == Stage::game) ++seen.resumes;
    if (after == Stage::win && before != Stage::win) ++seen.wins;
    look(cached.board, seen);
  }
  return true;
}

// Copies of the game's pictures in which every pixel lets some of what is
// under it through, so that every tile is blended.
void makeSeeThroughPictures(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (std::string_view name : PICTURE_FILES) {
    const std::string source = (from / name).string();
    SurfaceHandle loaded(IMG_Load(source.c_str()));
    ASSERT_TRUE(loaded) << source << ": " << IMG_GetError();
    SurfaceHandle argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    ASSERT_TRUE(argb) << SDL_GetError();
    for (int y = 0; y < argb->h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(argb->pixels) +
                                                   y * argb->pitch);
      for (int x = 0; x < argb->w; ++x) {
        const std::uint32_t alpha = 64 + static_cast<std::uint32_t>(x * 5 + y * 3) % 160;
        row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
      }
    }
    // PNG bits under the game's own file names, ".jpg" ones included: the
    // decoder goes by the contents.
    ASSERT_EQ(IMG_SavePNG(argb.get(), (to / name).string().c_str()), 0) << IMG_GetError();
  }
}

void playSessions(const fs::path& pictures, ScreenPainter::Window window) {
  Seen seen;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    if (!playSession(pictures, window, seed, seen)) return;
  }
  // The sessions went through every kind of change the board can make.
  EXPECT_GT(seen.moves, 0);
  EXPECT_GT(seen.pushes, 0);
  EXPECT_GT(seen.falls, 0);
  EXPECT_GT(seen.spreads, 0);
  EXPECT_GT(seen.gameOvers, 0);
  EXPECT_GT(seen.resumes, 0);
  EXPECT_GT(seen.wins, 0);
  EXPECT_GT(seen.sharedCells, 0);
  EXPECT_GT(seen.outOfView, 0);
  EXPECT_GT(seen.lostPictures, 0);
  std::printf(
      "%d frames equal: %d moves, %d pushes, %d falls, %d spreads, %d game overs, %d resumes, "
      "%d wins, %d shared cells, %d tiles out of view, %d pictures lost\n",
      seen.frames, seen.moves, seen.pushes, seen.falls, seen.spreads, seen.gameOvers, seen.resumes,
      seen.wins, seen.sharedCells, seen.outOfView, seen.lostPictures);
}

}  // namespace

void PrintTo(ScreenPainter::Window window, std::ostream* out) {
  *out << (window == ScreenPainter::Window::keepsPixels ? "keepsPixels" : "forgets");
}

namespace {

// The window keeping its pixels between frames (the software renderer) and
// forgetting them (a GL back buffer), each over the game's own pictures and
// over pictures in which every tile is blended.
class BoardPixels : public ::testing::TestWithParam<ScreenPainter::Window> {
 protected:
  Libraries libraries;
};

TEST_P(BoardPixels, KeptBoardShowsWhatDrawingEverythingAnewShows) {
  playSessions(PELINVORT_ASSETS, GetParam());
}

TEST_P(BoardPixels, KeptBoardShowsWhatDrawingEverythingAnewShowsWithEveryTileBlended) {
  const fs::path folder =
      fs::temp_directory_path() / ("pelinvort-see-through-" + std::to_string(::getpid()));
  makeSeeThroughPictures(PELINVORT_ASSETS, folder);
  playSessions(folder, GetParam());
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Windows, BoardPixels,
                         ::testing::Values(ScreenPainter::Window::keepsPixels,
                                           ScreenPainter::Window::forgets),
                         [](const auto& info) {
                           return info.param == ScreenPainter::Window::keepsPixels ? "Keeping"
                                                                                   : "Forgetting";
                         });

}  // namespace
}  // namespace pelinvort

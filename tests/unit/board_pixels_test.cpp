// What reaches the display against drawing everything anew: seeded sessions
// played twice through the real SDL drawing code, each on a software
// renderer over its own surface; one side hands on only what its painter
// says changed, into a copy that stands for the display, and every frame
// that copy is compared with the other side's window.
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
#include "shell/sdl/picture_cache.h"
#include "shell/sdl/screen_painter.h"
#include "shell/sdl/text_painter.h"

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

constexpr std::uint32_t GARBAGE = 0x123456;  // a colour no picture or text gives

// A window without a window, and what a display server would hold of it:
// `window` is the picture the painter draws on (an X11 window's own pixel
// format), `display` receives only the rectangles handed on.
struct Screen {
  Screen(ScreenPainter::Window kind, ScreenPainter::Board board)
      : kind(kind),
        window(newPicture()),
        display(newPicture()),
        renderer(SDL_CreateSoftwareRenderer(window.get())) {
    if (!renderer) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    painter = std::make_unique<ScreenPainter>(renderer.get(), SDL_PIXELFORMAT_RGB888, kind,
                                              findFont("impact"), board);
  }

  static SurfaceHandle newPicture() {
    SurfaceHandle picture(
        SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_RGB888));
    if (!picture) throw std::runtime_error(std::string("no surface: ") + SDL_GetError());
    SDL_FillRect(picture.get(), nullptr, GARBAGE);
    return picture;
  }

  void present() {
    const std::span<const SDL_Rect> changed = painter->finishFrame();
    for (const SDL_Rect& piece : changed) {
      SDL_Rect to = piece;
      SDL_BlitSurface(window.get(), &piece, display.get(), &to);
    }
    shown.assign(changed.begin(), changed.end());
    // A GL back buffer holds nothing known after the swap.
    if (kind == ScreenPainter::Window::forgets) SDL_FillRect(window.get(), nullptr, GARBAGE);
  }

  // As a device reset leaves the renderer.
  void loseTextures() {
    painter->dropTextures();
    painter->makeTextures(renderer.get());
  }
  // A window picture made anew, and a renderer over it; the old one's
  // textures go first.
  void newWindowPicture() {
    painter->dropTextures();
    renderer.reset();
    window = newPicture();
    renderer.reset(SDL_CreateSoftwareRenderer(window.get()));
    if (!renderer) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    painter->makeTextures(renderer.get());
    painter->windowLost();
  }
  // Covered or minimised: the display forgot the window's pixels.
  void displayLost() {
    SDL_FillRect(display.get(), nullptr, GARBAGE);
    painter->windowLost();
  }

  ScreenPainter::Window kind;
  SurfaceHandle window;
  SurfaceHandle display;
  RendererHandle renderer;
  std::unique_ptr<ScreenPainter> painter;
  std::vector<SDL_Rect> shown;  // what the last present handed on
};

// The colour bits of pixel (x, y); the fourth byte is not shown.
std::uint32_t pixel(const SDL_Surface& picture, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(
      static_cast<const std::uint8_t*>(picture.pixels) + y * picture.pitch);
  return row[x] & 0x00FFFFFFu;
}

// The scripted batch, no cap, no output; draws through the painter.
class CachedPlatform final : public Platform {
 public:
  explicit CachedPlatform(Screen& screen) : screen_(screen) {}
  void clear(Colour colour) override { screen_.painter->clear(colour); }
  void takeEvents(std::vector<Event>& batch) override { batch = next; }
  void paintCell(const Rect& cell, std::span<const Picture> stack) override {
    screen_.painter->paintCell(cell, stack);
  }
  void showBoard() override { screen_.painter->showBoard(); }
  bool boardPictureLost() override { return screen_.painter->takeBoardLost(); }
  void drawText(const Text& text, int x, int y) override { screen_.painter->drawText(text, x, y); }
  void present() override { screen_.present(); }
  void waitForFrameCap() override {}
  void writeMoveCount(int) override {}

  std::vector<Event> next;

 private:
  Screen& screen_;
};

// Draws as the game did before it kept the board, straight onto a window
// that keeps nothing: clear it, then every member of every set, set after
// set, then the texts.
class ReferencePlatform final : public Platform {
 public:
  ReferencePlatform()
      : window_(Screen::newPicture()),
        renderer_(SDL_CreateSoftwareRenderer(window_.get())),
        pictures_(renderer_.get()),
        text_(renderer_.get(), findFont("impact")) {}

  PictureLoader& pictures() { return pictures_; }
  const SDL_Surface& window() const { return *window_; }
  void watch(const Board& board) { board_ = &board; }

  void clear(Colour colour) override {
    SDL_SetRenderDrawColor(renderer_.get(), colour.r, colour.g, colour.b, 255);
    SDL_RenderClear(renderer_.get());
  }
  void takeEvents(std::vector<Event>& batch) override { batch = next; }
  void paintCell(const Rect&, std::span<const Picture>) override {}
  void showBoard() override {
    forEachSet(*board_, [&](const auto& set, std::size_t) { drawSet(set); });
  }
  bool boardPictureLost() override { return false; }
  void drawText(const Text& text, int x, int y) override { text_.draw(text, x, y); }
  void present() override { SDL_RenderFlush(renderer_.get()); }
  void waitForFrameCap() override {}
  void writeMoveCount(int) override {}

  std::vector<Event> next;

 private:
  template <class Kind>
  void drawSet(const TileSet<Kind>& set) {
    for (const Kind& tile : set.all()) {
      const Rect r = tile.rect();
      const SDL_Rect to{r.x, r.y, r.w, r.h};
      SDL_RenderCopy(renderer_.get(), pictures_.texture(tile.image()), nullptr, &to);
    }
  }

  SurfaceHandle window_;
  RendererHandle renderer_;
  PictureCache pictures_;
  TextPainter text_;
  const Board* board_ = nullptr;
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
  int lostPictures = 0;  // the kept picture dropped, as a render targets reset does
  int lostTextures = 0;  // every texture dropped, as a device reset does
  int newWindows = 0;    // a window picture made anew, as a new size does
  int lostDisplays = 0;  // what the display held of the window forgotten
  int stageChanges = 0;
  int emptyPresents = 0;  // frames that handed nothing on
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

// Where what the display holds first differs from drawing everything anew,
// or empty.
std::string firstDifference(const SDL_Surface& display, const SDL_Surface& reference,
                            const Board& board) {
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const std::uint32_t shown = pixel(display, x, y);
      const std::uint32_t anew = pixel(reference, x, y);
      if (shown != anew) {
        const int cellX = x / CELL * CELL;
        const int cellY = y / CELL * CELL;
        char what[160];
        std::snprintf(what, sizeof what,
                      "pixel (%d, %d) of cell (%d, %d), which holds %s: %06x, drawn anew %06x", x,
                      y, cellX, cellY, testing::cellAt(board, cellX, cellY).c_str(), shown, anew);
        return what;
      }
    }
  }
  return {};
}

struct Way {
  ScreenPainter::Window window;
  ScreenPainter::Board board;
};

// One session, the same seed dealing the same board and the same keys to
// both games. Now and then, before a frame, the cached side loses what a
// renderer or a display can lose. False on the first frame whose pixels
// differ.
bool playSession(const fs::path& pictures, Way way, std::uint64_t seed, Seen& seen) {
  Screen screen(way.window, way.board);
  ReferencePlatform referencePlatform;
  SeededRandom cachedDeal(seed);
  SeededRandom referenceDeal(seed);
  const InFolder in(pictures);
  Game cached(screen.painter->pictures(), cachedDeal);
  Game reference(referencePlatform.pictures(), referenceDeal);
  referencePlatform.watch(reference.board);
  CachedPlatform cachedPlatform(screen);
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
    switch (std::uniform_int_distribution<int>(0, 199)(losses)) {
      case 0:
        screen.painter->boardLost();
        ++seen.lostPictures;
        break;
      case 1:
        screen.loseTextures();
        ++seen.lostTextures;
        break;
      case 2:
        screen.newWindowPicture();
        ++seen.newWindows;
        break;
      case 3:
        screen.displayLost();
        ++seen.lostDisplays;
        break;
      default:
        break;
    }
    runFrame(cached, cachedPlatform);
    runFrame(reference, referencePlatform);
    ++seen.frames;
    if (screen.shown.empty()) ++seen.emptyPresents;

    const std::string difference =
        firstDifference(*screen.display, referencePlatform.window(), cached.board);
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
    if (after != before) ++seen.stageChanges;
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

void playSessions(const fs::path& pictures, Way way) {
  Seen seen;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    if (!playSession(pictures, way, seed, seen)) return;
  }
  // The sessions went through every kind of change the board can make, and
  // every loss; where the window keeps its pixels, most frames change
  // nothing and hand nothing on.
  const bool keeps = way.window == ScreenPainter::Window::keepsPixels;
  const struct {
    const char* what;
    int count;
    bool needed;
  } counts[] = {
      {"moves", seen.moves, true},
      {"pushes", seen.pushes, true},
      {"falls", seen.falls, true},
      {"spreads", seen.spreads, true},
      {"game overs", seen.gameOvers, true},
      {"resumes", seen.resumes, true},
      {"wins", seen.wins, true},
      {"stage changes", seen.stageChanges, true},
      {"shared cells", seen.sharedCells, true},
      {"tiles out of view", seen.outOfView, true},
      {"pictures lost", seen.lostPictures, true},
      {"textures lost", seen.lostTextures, true},
      {"new windows", seen.newWindows, true},
      {"displays lost", seen.lostDisplays, true},
      {"frames that handed nothing on", seen.emptyPresents, keeps},
  };
  std::printf("%d frames equal:", seen.frames);
  for (const auto& c : counts) {
    if (c.needed) {
      EXPECT_GT(c.count, 0) << c.what;
    }
    std::printf(" %d %s,", c.count, c.what);
  }
  std::printf("\n");
}

void PrintTo(const Way& way, std::ostream* out) {
  *out << (way.window == ScreenPainter::Window::keepsPixels ? "keepsPixels" : "forgets") << ", "
       << (way.board == ScreenPainter::Board::kept ? "kept board" : "board drawn each frame");
}

// A window that keeps its pixels between frames (a picture in memory) and
// one that forgets them (a GL back buffer); a kept board picture and none
// (a renderer without render targets); each over the game's own pictures
// and over pictures in which every tile is blended.
class BoardPixels : public ::testing::TestWithParam<Way> {
 protected:
  Libraries libraries;
};

TEST_P(BoardPixels, DisplayShowsWhatDrawingEverythingAnewShows) {
  playSessions(PELINVORT_ASSETS, GetParam());
}

TEST_P(BoardPixels, DisplayShowsWhatDrawingEverythingAnewShowsWithEveryTileBlended) {
  const fs::path folder =
      fs::temp_directory_path() / ("pelinvort-see-through-" + std::to_string(::getpid()));
  makeSeeThroughPictures(PELINVORT_ASSETS, folder);
  playSessions(folder, GetParam());
  fs::remove_all(folder);
}

bool isWhole(const std::vector<SDL_Rect>& shown) {
  return shown.size() == 1 && shown[0].x == 0 && shown[0].y == 0 && shown[0].w == SCREEN_WIDTH &&
         shown[0].h == SCREEN_HEIGHT;
}

// What a frame hands on: the whole window at the start and at a change of
// stage, then only what changed; nothing while nothing does.
TEST(HandedOn, OnlyWhatChanged) {
  const Libraries libraries;
  Screen screen(ScreenPainter::Window::keepsPixels, ScreenPainter::Board::kept);
  SeededRandom deal(3);
  const InFolder in(PELINVORT_ASSETS);
  Game game(screen.painter->pictures(), deal);
  CachedPlatform platform(screen);
  const auto frame = [&](std::vector<Event> batch) {
    platform.next = std::move(batch);
    runFrame(game, platform);
    return screen.shown;
  };

  EXPECT_TRUE(isWhole(frame({})));
  // The menu: only the prompt, when it blinks.
  int blinks = 0;
  for (int i = 1; i < 120; ++i) {
    const std::vector<SDL_Rect> shown = frame({});
    if (shown.empty()) continue;
    ++blinks;
    ASSERT_EQ(shown.size(), 1u) << "menu frame " << i;
    EXPECT_EQ(shown[0].x, 60) << "menu frame " << i;
    EXPECT_EQ(shown[0].y, 210) << "menu frame " << i;
  }
  EXPECT_GE(blinks, 2);

  EXPECT_TRUE(isWhole(frame({{Event::Type::keyDown, Key::space}})));
  // An idle board settles within a few falls, and then nothing is sent.
  for (int i = 0; i < 200; ++i) frame({});
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(frame({}).empty()) << "idle game frame " << i;

  // A move sends the cells it changed, whole cells, and the score text
  // only if the score changed.
  const int scoreBefore = game.state.score;
  const std::vector<SDL_Rect> moved = frame({{Event::Type::keyDown, Key::s}});
  ASSERT_FALSE(moved.empty());
  for (const SDL_Rect& piece : moved) {
    const bool cell =
        piece.x % CELL == 0 && piece.y % CELL == 0 && piece.w == CELL && piece.h == CELL;
    EXPECT_TRUE(cell || game.state.score != scoreBefore)
        << piece.x << "," << piece.y << " " << piece.w << "x" << piece.h;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BoardPixels,
    ::testing::Values(Way{ScreenPainter::Window::keepsPixels, ScreenPainter::Board::kept},
                      Way{ScreenPainter::Window::forgets, ScreenPainter::Board::kept},
                      Way{ScreenPainter::Window::keepsPixels, ScreenPainter::Board::drawnEachFrame},
                      Way{ScreenPainter::Window::forgets, ScreenPainter::Board::drawnEachFrame}),
    [](const auto& info) {
      const Way way = info.param;
      return std::string(way.window == ScreenPainter::Window::keepsPixels ? "Keeping"
                                                                          : "Forgetting") +
             (way.board == ScreenPainter::Board::kept ? "KeptBoard" : "NoKeptBoard");
    });

}  // namespace
}  // namespace pelinvort

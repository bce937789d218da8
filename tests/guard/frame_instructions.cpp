// The real game on the real SDL layer, in SDL's dummy video driver, for a
// given number of game-stage frames, idle or played, with the same deal and
// the same keys every time: what runs inside runFrame is the same from run
// to run, and so, but for a hair the heap's layout adds, is what callgrind
// counts there. The keys go through SDL's event queue, as a player's would.
//
// usage: pelinvort_frame_instructions idle|played FRAMES
// Run in a folder with the game's pictures. Prints what the frames did.
#include <SDL.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "board/random_source.h"
#include "shell/desktop/move_trace.h"
#include "shell/game_state.h"
#include "shell/sdl/frame_end.h"
#include "shell/sdl/sdl_platform.h"

namespace pelinvort {
namespace {

// A deal on which the walk below digs, pushes stones, lets stones fall,
// loses and does not win, in the frames the guard runs.
constexpr std::uint64_t SEED = 1;
// A move key every so many frames: stones fall every eleventh frame, so
// some moves come between falls and some do not.
constexpr int FRAMES_PER_MOVE = 10;

// The desktop's frame end (frame_end.h) without the frame cap's wait, and
// with the move count made into the trace's line but not written: this
// program's own, in place of shell/desktop/frame_end.cpp.
MoveLine lastLine_{};
std::size_t lastLineLength_ = 0;

std::string_view lastLine() {
  return {lastLine_.data(), lastLineLength_};
}

// The index-th move of the walk: rows to and fro from column 1 to 15, one
// row down after each, back up after the last.
SDL_Scancode walkKey(int index) {
  constexpr int RUN = 14;
  const int row = index / (RUN + 1);
  if (index % (RUN + 1) < RUN) return row % 2 == 0 ? SDL_SCANCODE_D : SDL_SCANCODE_A;
  return (row / 10) % 2 == 0 ? SDL_SCANCODE_S : SDL_SCANCODE_W;
}

void press(SDL_Scancode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = key;
  event.key.keysym.sym = SDL_GetKeyFromScancode(key);
  if (SDL_PushEvent(&event) != 1) {
    throw std::runtime_error(std::string("cannot queue a key: ") + SDL_GetError());
  }
}

// What the frames did to the board, seen from outside the frame.
struct Tally {
  int dug = 0;
  int pushed = 0;
  int fell = 0;
  int spread = 0;
  int lost = 0;
};

std::vector<Rect> stones(const Board& board) {
  std::vector<Rect> at;
  for (const PhysBlock& stone : board.PhysBlockG.all()) at.push_back(stone.rect());
  return at;
}

void tally(Tally& tally, const Board& board, const std::vector<Rect>& before, std::size_t blocks,
           std::size_t viruses) {
  tally.dug += static_cast<int>(blocks - board.BlockG.size());
  tally.spread += static_cast<int>(board.VirusBlockG.size() - viruses);
  const std::vector<Rect> after = stones(board);
  // Stones are never removed in the game stage: the same index, the same stone.
  for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (after[i].x != before[i].x) ++tally.pushed;
    if (after[i].y > before[i].y) ++tally.fell;
  }
}

// Whether the window's own picture, which the software renderer draws on,
// holds the score text's blue where the text stands.
bool showsScore(SDL_Window* window) {
  SDL_Surface* shown = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (shown == nullptr || SDL_LockSurface(shown) != 0) return false;
  bool found = false;
  for (int y = 90; y < 120 && !found; ++y) {
    const auto* row = static_cast<const Uint8*>(shown->pixels) + y * shown->pitch;
    for (int x = 320; x < SCREEN_WIDTH && !found; ++x) {
      Uint32 pixel = 0;
      SDL_memcpy(&pixel, row + x * shown->format->BytesPerPixel, shown->format->BytesPerPixel);
      Colour colour;
      SDL_GetRGB(pixel, shown->format, &colour.r, &colour.g, &colour.b);
      found = colour == BLUE;
    }
  }
  SDL_UnlockSurface(shown);
  return found;
}

int run(bool played, int frames) {
  // Set over the environment's word: the guard's counts are for this driver
  // and the software renderer on the window's own picture.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  SdlPlatform platform;
  SeededRandom random(SEED);
  Game game(platform.pictures(), random);

  Tally seen;
  int moves = 0;
  press(SDL_SCANCODE_SPACE);
  for (int frame = 0; frame < frames; ++frame) {
    if (played && frame % FRAMES_PER_MOVE == FRAMES_PER_MOVE - 1) press(walkKey(moves++));
    const std::vector<Rect> before = stones(game.board);
    const std::size_t blocks = game.board.BlockG.size();
    const std::size_t viruses = game.board.VirusBlockG.size();
    runFrame(game, platform);
    tally(seen, game.board, before, blocks, viruses);
    if (game.state.stage == Stage::gameOver) {
      ++seen.lost;
      press(SDL_SCANCODE_SPACE);  // resumes the lost game in the next frame
    } else if (game.state.stage != Stage::game) {
      throw std::runtime_error("frame " + std::to_string(frame + 1) +
                               " left the game stage: the walk won this deal");
    }
  }
  if (!showsScore(SDL_GetWindowFromID(1))) {
    throw std::runtime_error("the window's picture does not show the score: it is not drawn");
  }
  const std::string_view line = lastLine();
  std::printf(
      "%s %d frames: moves %.*s, dug %d, pushed %d, fell %d, spread %d, lost %d, score %d\n",
      played ? "played" : "idle", frames, static_cast<int>(line.size()) - 1, line.data(), seen.dug,
      seen.pushed, seen.fell, seen.spread, seen.lost, game.state.score);
  return 0;
}

int parseFrames(std::string_view text) {
  int frames = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), frames);
  if (ec != std::errc{} || end != text.data() + text.size() || frames < 1) return 0;
  return frames;
}

}  // namespace

struct MoveOutput::Way {};
MoveOutput::MoveOutput() = default;
MoveOutput::~MoveOutput() = default;
void MoveOutput::write(int moves) {
  lastLineLength_ = formatMoveLine(moves, lastLine_);
}

struct FramePace::Way {};
FramePace::FramePace() = default;
FramePace::~FramePace() = default;
void FramePace::wait() {}

}  // namespace pelinvort

int main(int argc, char** argv) {
  using namespace pelinvort;
  const std::string_view session = argc == 3 ? argv[1] : "";
  const int frames = argc == 3 ? parseFrames(argv[2]) : 0;
  if ((session != "idle" && session != "played") || frames == 0) {
    std::fprintf(stderr, "usage: pelinvort_frame_instructions idle|played FRAMES\n");
    return 2;
  }
  try {
    return run(session == "played", frames);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelinvort_frame_instructions: %s\n", error.what());
    return 1;
  }
}

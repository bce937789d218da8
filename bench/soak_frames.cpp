// A long session in one process, no window: seeded random play, deal after
// deal, with every move count written through the real trace into a pipe that
// a thread drains. Resident memory is read from /proc/self/status as it runs;
// a leak shows here in seconds where the game in a window takes an hour.
//
//   soak_frames [frames, default 3000000] [frames per deal, default 20000] [seed, default 1]
//
// Prints the samples, the peak (VmHWM), and the least-squares slope of VmRSS in
// KiB per million frames over the samples after the first tenth; then checks
// that the reader got one line per game-stage frame and, last, the count of
// the move keys the game stage handled.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "board/picture.h"
#include "board/random_source.h"
#include "shell/desktop/move_trace.h"
#include "shell/game_state.h"
#include "tests/support/invariants.h"

namespace {

using namespace pelinvort;

class NumberedPictures final : public PictureLoader {
 public:
  Picture load(std::string_view) override { return Picture{next_++}; }

 private:
  std::int32_t next_ = 0;
};

// Draws nothing; hands out the planned batch and writes the move count.
class TracePlatform final : public testing::QuietPlatform {
 public:
  explicit TracePlatform(MoveTrace& trace) : trace_(trace) {}
  void writeMoveCount(int moves) override {
    trace_.write(moves);
    ++written;
  }

  std::uint64_t written = 0;

 private:
  MoveTrace& trace_;
};

// Counts the lines and keeps the last.
struct Drain {
  std::uint64_t lines = 0;
  std::string last;

  void run(int fd) {
    std::string line;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') {
          ++lines;
          last = std::move(line);
          line.clear();
        } else {
          line += buffer[i];
        }
      }
    }
  }
};

long rssKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string want = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(want, 0) == 0) return std::stol(line.substr(want.size()));
  }
  return 0;
}

bool isMove(const Event& e) {
  return e.type == Event::Type::keyDown &&
         (e.key == Key::d || e.key == Key::a || e.key == Key::w || e.key == Key::s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(
        "usage: soak_frames [frames, default 3000000] [frames per deal, default 20000] "
        "[seed, default 1]\n\n"
        "Seeded random play in one process, no window, deal after deal, every move count\n"
        "written through the real trace into a pipe a thread drains. It prints the resident\n"
        "memory's samples, the peak (VmHWM) and the least-squares slope of VmRSS in KiB per\n"
        "million frames after the first tenth; then that the reader got one line per\n"
        "game-stage frame, and the count of move keys the game stage handled.\n",
        stdout);
    return 0;
  }
  const std::uint64_t frames = argc > 1 ? std::stoull(argv[1]) : 3000000;
  const std::uint64_t perDeal = argc > 2 ? std::stoull(argv[2]) : 20000;
  const std::uint64_t seed = argc > 3 ? std::stoull(argv[3]) : 1;
  const std::uint64_t every = frames / 50 > 0 ? frames / 50 : 1;

  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("soak_frames: pipe");
    return 1;
  }
  Drain drain;
  std::thread reader([&] { drain.run(fds[0]); });

  // Moves far more often than anything else; Space brings a caught player back.
  const Event choices[] = {{Event::Type::keyDown, Key::d},     {Event::Type::keyDown, Key::a},
                           {Event::Type::keyDown, Key::w},     {Event::Type::keyDown, Key::s},
                           {Event::Type::keyDown, Key::d},     {Event::Type::keyDown, Key::s},
                           {Event::Type::keyDown, Key::space}, {Event::Type::keyDown, Key::other},
                           {Event::Type::other, Key::other}};
  std::mt19937_64 keys(seed);
  std::uniform_int_distribution<int> length(0, 3);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(choices) - 1);

  std::vector<std::pair<std::uint64_t, long>> samples;  // (frame, VmRSS KiB)
  std::uint64_t handled = 0;                            // move keys the game stage handled
  std::uint64_t gameFrames = 0;
  std::uint64_t deals = 0;
  long lastDealCount = 0;
  {
    MoveTrace trace(fds[1]);
    TracePlatform platform(trace);
    std::uint64_t frame = 0;
    while (frame < frames) {
      // A deal of its own per stretch; the trace goes on across them.
      NumberedPictures pictures;
      SeededRandom deal(seed * 1000003 + deals++);
      Game game(pictures, deal);
      const int countBefore = static_cast<int>(lastDealCount);
      game.state.virusTimer = countBefore;  // one rising count over the whole session
      for (std::uint64_t k = 0; k < perDeal && frame < frames; ++k, ++frame) {
        platform.next.clear();
        const int n = length(keys);
        for (int i = 0; i < n; ++i) platform.next.push_back(choices[pick(keys)]);
        bool space = false;
        int moves = 0;
        for (const Event& e : platform.next) {
          space = space || (e.type == Event::Type::keyDown && e.key == Key::space);
          moves += isMove(e) ? 1 : 0;
        }
        const bool played = game.state.stage == Stage::game || space;
        runFrame(game, platform);
        if (played) {
          handled += static_cast<std::uint64_t>(moves);
          ++gameFrames;
        }
        if (frame % every == 0) samples.emplace_back(frame, rssKib("VmRSS"));
      }
      lastDealCount = game.state.virusTimer;
    }
    samples.emplace_back(frame, rssKib("VmRSS"));
  }  // the trace has written everything
  close(fds[1]);
  reader.join();
  close(fds[0]);

  // Least squares over the samples after the first tenth.
  double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
  long peak = 0;
  for (const auto& [f, kib] : samples) {
    std::printf("frame %10llu  VmRSS %6ld KiB\n", static_cast<unsigned long long>(f), kib);
    peak = kib > peak ? kib : peak;
    if (f < frames / 10) continue;
    const double t = static_cast<double>(f) / 1e6;
    n += 1;
    st += t;
    sv += static_cast<double>(kib);
    stt += t * t;
    stv += t * static_cast<double>(kib);
  }
  const double slope = n > 1 ? (n * stv - st * sv) / (n * stt - st * st) : 0.0;
  std::printf("frames %llu in %llu deals, game-stage frames %llu, move keys handled %llu\n",
              static_cast<unsigned long long>(frames), static_cast<unsigned long long>(deals),
              static_cast<unsigned long long>(gameFrames),
              static_cast<unsigned long long>(handled));
  std::printf(
      "VmRSS peak of samples %ld KiB, VmHWM %ld KiB, slope after the first tenth %.1f "
      "KiB per million frames\n",
      peak, rssKib("VmHWM"), slope);
  std::printf("lines read %llu, last \"%s\"\n", static_cast<unsigned long long>(drain.lines),
              drain.last.c_str());
  const bool ok = drain.lines == gameFrames && drain.last == std::to_string(lastDealCount) &&
                  static_cast<std::uint64_t>(lastDealCount) == handled;
  std::printf("%s\n", ok ? "one line per game-stage frame; the last count equals the moves handled"
                         : "MISMATCH");
  return ok ? 0 : 1;
}

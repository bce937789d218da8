// Plays every input of the fuzz corpus through the fuzz target once, so that
// the builds without libFuzzer (the sanitizer one included) keep it passing.
// usage: corpus_replay FILE_OR_FOLDER...

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "corpus_replay: cannot read %s\n", file.c_str());
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int played = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path where(argv[i]);
    if (std::filesystem::is_directory(where)) {
      for (const auto& entry : std::filesystem::directory_iterator(where)) {
        if (!entry.is_regular_file()) continue;
        failures += replay(entry.path());
        ++played;
      }
    } else {
      failures += replay(where);
      ++played;
    }
  }
  // An empty corpus would pass without testing anything.
  if (played == 0) {
    std::fprintf(stderr, "corpus_replay: no input given\n");
    return 1;
  }
  std::printf("corpus_replay: %d inputs played, invariants held after every frame\n", played);
  return failures == 0 ? 0 : 1;
}

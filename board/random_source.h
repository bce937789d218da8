#pragma once

#include <cstdint>
#include <random>

namespace pelinvort {

// Uniform integers in a closed range; handed in so that tests can seed it.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int uniform(int low, int high) = 0;
};

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  int uniform(int low, int high) override {
    return std::uniform_int_distribution<int>(low, high)(engine_);
  }

 private:
  std::mt19937_64 engine_;
};

// Each run deals a different board.
std::uint64_t freshSeed();

}  // namespace pelinvort

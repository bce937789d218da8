#include "board/random_source.h"

#include <chrono>

namespace pelinvort {

std::uint64_t freshSeed() {
  std::random_device device;
  const auto clock =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // random_device may be deterministic on odd platforms; the clock keeps runs apart anyway.
  return (static_cast<std::uint64_t>(device()) << 32 ^ device()) ^ clock;
}

}  // namespace pelinvort

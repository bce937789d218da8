#pragma once

#include <cstddef>

namespace pelinvort {

// While one lives, the large blocks SDL allocates on the thread that made it
// (SDL_image allocates its pictures through SDL too) are bounded: one larger
// than `blockBytes`, or one that would take the large blocks allocated since
// the budget began past `totalBytes`, is refused as if memory had run out. A
// picture that declares a huge size then fails inside SDL, as any unreadable
// picture does, before a page of it is touched.
//
// Blocks under SMALL_BYTES always pass, and are not counted: decoders take
// them per row or per tile, and some use them without a check. Freed blocks
// are not counted back, so that no size need be kept per block; the total
// bounds what is held at once from above. One budget at a time.
class AllocationBudget {
 public:
  static constexpr std::size_t SMALL_BYTES = std::size_t{64} << 10;

  AllocationBudget(std::size_t blockBytes, std::size_t totalBytes);
  ~AllocationBudget();
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;

  // The size of the first block refused, 0 if none was.
  std::size_t refused() const;
  // Whether that block was refused for its own size rather than the total's.
  bool refusedForItsSize() const;
};

}  // namespace pelinvort

#include "shell/sdl/allocation_budget.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>

namespace pelinvort {

namespace {

// What SDL allocated with before the budget's wrappers; they hand every
// block to these, so blocks from before and after mix freely.
SDL_malloc_func realMalloc = nullptr;
SDL_calloc_func realCalloc = nullptr;
SDL_realloc_func realRealloc = nullptr;
SDL_free_func realFree = nullptr;

std::atomic<bool> active{false};
std::atomic<SDL_threadID> owner{0};
// Touched by the owner's thread only, while active.
std::size_t blockLimit = 0;
std::size_t totalLimit = 0;
std::size_t taken = 0;
std::size_t firstRefused = 0;
bool refusedForSize = false;

bool allowed(std::size_t size) {
  if (size < AllocationBudget::SMALL_BYTES) return true;
  if (!active.load(std::memory_order_acquire) || SDL_ThreadID() != owner.load()) return true;
  const bool tooBig = size > blockLimit;
  if (tooBig || size > totalLimit - taken) {
    if (firstRefused == 0) {
      firstRefused = size;
      refusedForSize = tooBig;
    }
    return false;
  }
  taken += size;
  return true;
}

void* SDLCALL budgetMalloc(std::size_t size) {
  return allowed(size) ? realMalloc(size) : nullptr;
}

void* SDLCALL budgetCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return allowed(count * size) ? realCalloc(count, size) : nullptr;
}

void* SDLCALL budgetRealloc(void* block, std::size_t size) {
  // Counted whole: a block that grows is counted again at each size.
  return allowed(size) ? realRealloc(block, size) : nullptr;
}

void SDLCALL budgetFree(void* block) {
  realFree(block);
}

void install() {
  // Once, whenever the first budget begins: the wrappers pass every call on,
  // so they may take over from SDL's allocator at any time.
  static const bool installed = [] {
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    return SDL_SetMemoryFunctions(budgetMalloc, budgetCalloc, budgetRealloc, budgetFree) == 0;
  }();
  (void)installed;
}

}  // namespace

AllocationBudget::AllocationBudget(std::size_t blockBytes, std::size_t totalBytes) {
  install();
  blockLimit = blockBytes;
  totalLimit = totalBytes;
  taken = 0;
  firstRefused = 0;
  refusedForSize = false;
  owner.store(SDL_ThreadID());
  active.store(true, std::memory_order_release);
}

AllocationBudget::~AllocationBudget() {
  active.store(false, std::memory_order_release);
}

std::size_t AllocationBudget::refused() const {
  return firstRefused;
}

bool AllocationBudget::refusedForItsSize() const {
  return refusedForSize;
}

}  // namespace pelinvort

/*
 * Backs the aligned and plain allocators with the C library and passes each call through shared
 * atomic test state: a call counter with a failure window, and an optional fill byte written over
 * new blocks. alignedAllocRows derives a 32-byte step and then calls alignedAlloc, so it counts as
 * one call. Both kinds of block are released with free.
 */
#include "prim/core/alloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace prim {
namespace {

std::atomic<long> gCalls{0};
std::atomic<long> gFailFrom{0};
std::atomic<long> gFailTo{0};
std::atomic<int> gFillByte{-1};

// Counts the call and tells whether the test hook wants it to fail.
bool hookRefuses() {
  const long n = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  const long from = gFailFrom.load(std::memory_order_relaxed);
  // Calls numbered from up to but not including to are refused, and from = 0 switches refusal off.
  // For example, failAllocations(3, 2) refuses the 3rd and 4th calls.
  return from > 0 && n >= from && n < gFailTo.load(std::memory_order_relaxed);
}

void* poisoned(void* p, std::size_t bytes) {
  const int fill = gFillByte.load(std::memory_order_relaxed);
  if (p != nullptr && fill >= 0) std::memset(p, fill, bytes);
  return p;
}

}  // namespace

void* alignedAlloc(std::size_t bytes) {
  // A request for zero bytes returns null before hookRefuses runs, so it is not counted.
  if (bytes == 0 || hookRefuses()) return nullptr;
  const std::size_t rounded = (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  // Catches the wrap-around of the rounding near the top of std::size_t. std::aligned_alloc is
  // given a size that is a multiple of the alignment.
  if (rounded < bytes) return nullptr;
  return poisoned(std::aligned_alloc(kRowAlignment, rounded), bytes);
}

void* alignedAllocRows(int rowBytes, int rows, int* step) {
  // The bound keeps the rounding below from overflowing int.
  if (rowBytes <= 0 || rows <= 0 || rowBytes > std::numeric_limits<int>::max() - (kRowAlignment - 1)) {
    if (step != nullptr) *step = 0;
    return nullptr;
  }
  const int rounded = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  if (step != nullptr) *step = rounded;
  const std::size_t bytes = static_cast<std::size_t>(rounded) * static_cast<std::size_t>(rows);
  return alignedAlloc(bytes);
}

void alignedFree(void* p) { std::free(p); }

void* plainAlloc(std::size_t bytes) {
  if (hookRefuses()) return nullptr;
  // A request for zero bytes is still counted, and malloc is asked for one byte so that a non-null
  // block can come back.
  return poisoned(std::malloc(bytes == 0 ? 1 : bytes), bytes);
}

void plainFree(void* p) { std::free(p); }

namespace hooks {

void failAllocations(int nth, int count) {
  gCalls.store(0);
  gFailFrom.store(nth > 0 ? nth : 0);
  // A count of zero or less gives an empty window, so no call fails.
  gFailTo.store(nth > 0 ? static_cast<long>(nth) + (count > 0 ? count : 0) : 0);
}

void fillNewBlocks(int byte) { gFillByte.store(byte < 0 ? -1 : (byte & 0xff)); }

long allocationCalls() { return gCalls.load(); }

}  // namespace hooks
}  // namespace prim

// Aligned row allocation of the primitives layer, and the plain fallback allocation, both with test hooks.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>

namespace prim {

inline constexpr int kRowAlignment = 32;

// Rows of `rowBytes` bytes, `rows` of them, in one 32-byte-aligned block. `*step` receives the row step:
// rowBytes rounded up to a multiple of 32. Returns null with that step set when memory is short, and null with
// step 0 when rowBytes or rows is not positive (or the byte count overflows). Release with alignedFree.
void* alignedAllocRows(int rowBytes, int rows, int* step);
void* alignedAlloc(std::size_t bytes);
void alignedFree(void* p);

struct AlignedFree {
  void operator()(void* p) const noexcept { alignedFree(p); }
};
// Scratch owned by a primitive: `count` elements from alignedAlloc, so that the allocation hooks see it and a
// shortage becomes kMemErr rather than an exception. Null when memory is short or count is 0.
template <class T>
using AlignedArray = std::unique_ptr<T[], AlignedFree>;
template <class T>
AlignedArray<T> alignedArray(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  return AlignedArray<T>(static_cast<T*>(alignedAlloc(count * sizeof(T))));
}

// The plain allocation used where a contract asks for a fallback after the aligned one failed.
void* plainAlloc(std::size_t bytes);
void plainFree(void* p);

namespace hooks {

// Makes allocation calls number `nth` .. `nth + count - 1`, counted from this call over both allocators, fail.
// nth <= 0 switches failures off.
void failAllocations(int nth, int count = 1);
// Fills every new block with `byte` (0..255); a negative value leaves blocks as the system gives them.
void fillNewBlocks(int byte);
// Number of allocation calls since the last failAllocations.
long allocationCalls();

}  // namespace hooks
}  // namespace prim

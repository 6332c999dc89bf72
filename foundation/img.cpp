/*
 * Allocates, addresses and frees guarded images. Each block holds `height` rows of `step` bytes
 * plus one guard row, and comes from the aligned allocator or, failing that, the plain one.
 * ippAlloc records which allocator was used so that freePixels returns the block to it.
 * guardIntact compares the guard; checkGuard and release throw 103 on a mismatch, and the
 * destructor records a deferred error instead.
 */
#include "foundation/img.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "prim/core/alloc.h"
#include "foundation/errors.h"

namespace rk {

namespace {

// Float guards are compared as 32-bit patterns, so the test is bit-exact.
template <class T>
using GuardBits = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, T>;

template <class T>
GuardBits<T>* guardRow(T* data, int step, int height) {
  return reinterpret_cast<GuardBits<T>*>(reinterpret_cast<std::uint8_t*>(data) +
                                         static_cast<std::ptrdiff_t>(step) * height);
}

}  // namespace

template <class T, int n>
IMG<T, n>::IMG(int w, int h) : width(w), height(h), roiWidth(w), roiHeight(h) {
  // The byte width is computed wide so that a huge width fails the allocation instead of wrapping.
  const long long rowBytes = static_cast<long long>(w) * n * static_cast<long long>(sizeof(T));
  // These limits leave room for the 16-byte rounding in int, and keep h + 1 from overflowing.
  const bool representable = rowBytes <= 0x7fffffffLL - 32 && h < 0x7fffffff;
  step = representable ? static_cast<int>(rowBytes) : 0;
  void* block = representable ? prim::alignedAllocRows(step, h + 1, &step) : nullptr;
  if (block != nullptr) {
    ippAlloc = true;
  } else {
    // Rounds up to the next multiple of 16 that is strictly greater, e.g. 100 → 112 and 96 → 112.
    step = step / 16 * 16 + 16;
    const long long rows = static_cast<long long>(h) + 1;
    const long long bytes = static_cast<long long>(step) * rows;
    block = (representable && rows > 0) ? prim::plainAlloc(static_cast<std::size_t>(bytes)) : nullptr;
    ippAlloc = false;
    if (block == nullptr) {
      // Width is tested first, so a 4000 x 4000 failure throws 112.
      if (w > 3000) throw static_cast<int>(rk::kErrImageAllocWide);
      if (h > 3000) throw static_cast<int>(rk::kErrImageAllocTall);
      throw static_cast<int>(rk::kErrImageAlloc);
    }
  }
  data = roi = static_cast<T*>(block);
  auto* guard = guardRow(data, step, height);
  // Only `width` elements are written, not width x n.
  for (int i = 0; i < width; ++i) guard[i] = rk::ImgGuard<T>::value;
}

template <class T, int n>
void IMG<T, n>::moveOrigin(int dx, int dy) {
  // For example, IMG<float,3> with dx = 2 moves 24 bytes.
  roi = reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(roi) +
                             static_cast<std::ptrdiff_t>(dx) * n * static_cast<std::ptrdiff_t>(sizeof(T)) +
                             static_cast<std::ptrdiff_t>(dy) * step);
  roiWidth -= dx;
  roiHeight -= dy;
}

template <class T, int n>
void IMG<T, n>::resetRoi() {
  roi = data;
  roiWidth = width;
  roiHeight = height;
}

template <class T, int n>
bool IMG<T, n>::guardIntact() const {
  // A freed image counts as intact, so the destructor after release() reports nothing.
  if (data == nullptr) return true;
  const auto* guard = guardRow(data, step, height);
  for (int i = 0; i < width; ++i)
    if (guard[i] != rk::ImgGuard<T>::value) return false;
  return true;
}

template <class T, int n>
void IMG<T, n>::checkGuard() const {
  if (!guardIntact()) throw static_cast<int>(rk::kErrGuard);
}

template <class T, int n>
void IMG<T, n>::freePixels() noexcept {
  if (data != nullptr) {
    if (ippAlloc)
      prim::alignedFree(data);
    else
      prim::plainFree(data);
  }
  data = roi = nullptr;
  width = height = roiWidth = roiHeight = 0;
}

template <class T, int n>
void IMG<T, n>::release() {
  // The guard is read before freePixels nulls data. The throw comes after freeing, so the block is
  // still returned.
  const bool intact = guardIntact();
  freePixels();
  if (!intact) throw static_cast<int>(rk::kErrGuard);
}

template <class T, int n>
IMG<T, n>::~IMG() {
  if (!guardIntact()) rk::recordDeferredError(rk::kErrGuard);
  freePixels();
}

template class IMG<float, 3>;
template class IMG<float, 1>;
template class IMG<std::uint8_t, 1>;
template class IMG<std::uint16_t, 1>;
template class IMG<std::int16_t, 1>;
template class IMG<std::uint8_t, 3>;
template class IMG<std::int16_t, 3>;
template class IMG<std::uint16_t, 3>;

}  // namespace rk

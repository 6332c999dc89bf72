// Region geometry shared by the primitives: sizes, byte offsets and the validators every public primitive uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "prim/core/status.h"

namespace prim {

struct Size {
  int width = 0;
  int height = 0;
};

// Address of row y of a region whose first row is at base; strides may be negative (bottom-up buffers).
template <class T>
inline T* rowAt(T* base, std::ptrdiff_t step, int y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(y) * step);
}

// A region of `size.width` pixels of `bytesPerPixel` bytes per row: non-null, positive, rows not overlapping.
inline Status checkRegion(const void* p, std::ptrdiff_t step, Size size, std::size_t bytesPerPixel) {
  if (p == nullptr) return kNullPtr;
  if (size.width <= 0 || size.height <= 0) return kSizeErr;
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * bytesPerPixel;
  const std::size_t stepBytes = static_cast<std::size_t>(step < 0 ? -step : step);
  if (stepBytes < rowBytes) return kStepErr;
  return kOk;
}

template <class A, class B>
inline Status checkRegions(const A* a, std::ptrdiff_t aStep, std::size_t aPixel, const B* b, std::ptrdiff_t bStep,
                           std::size_t bPixel, Size size) {
  const Status s = checkRegion(a, aStep, size, aPixel);
  return s != kOk ? s : checkRegion(b, bStep, size, bPixel);
}

}  // namespace prim

// Element-wise integer kernels with a scale factor, shared by the constant and the two-image forms: `op` forms the
// exact result from the samples (and a constant it captures), which is divided by 2^scaleFactor rounding to nearest
// with ties to even, then saturated to T.
//
// The reference kernel computes in 64 bits with scaleDown. The vectorised kernel computes in 32-bit lanes with
// scaleDownLanes; it serves scale factors 0..30 when the caller states that |op result| + 2^29 stays below 2^31
// (`fits32`), and the reference serves everything else, so both give the same bytes for every argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/cpu.h"
#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {

inline bool vectorScaled(int scaleFactor, bool fits32) {
  return !referenceKernels() && fits32 && scaleFactor >= 0 && scaleFactor <= 30;
}

template <class T, class Op>
Status mapScaled(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
                 int scaleFactor, bool fits32, Op op) {
  if (!vectorScaled(scaleFactor, fits32)) {
    return mapRows(src, srcStep, dst, dstStep, size, channels,
                   [=](T v) { return saturateScaled<T>(op(std::int64_t{v}), scaleFactor); });
  }
  if (scaleFactor == 0) {
    return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels,
                                [=](T v) { return saturate<T>(op(static_cast<std::int32_t>(v))); });
  }
  return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels, [=](T v) {
    return saturate<T>(scaleDownLanes(op(static_cast<std::int32_t>(v)), scaleFactor));
  });
}

// Two sources of 8 or 16 bits: every sum or difference fits in 32-bit lanes.
template <class T, class Op>
Status zipScaled(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
                 Size size, int channels, int scaleFactor, Op op) {
  static_assert(sizeof(T) <= 2);
  if (!vectorScaled(scaleFactor, true)) {
    return zipRows(a, aStep, b, bStep, dst, dstStep, size, channels, [=](T u, T v) {
      return saturateScaled<T>(op(std::int64_t{u}, std::int64_t{v}), scaleFactor);
    });
  }
  if (scaleFactor == 0) {
    return zipRows<Loop::kSimd>(a, aStep, b, bStep, dst, dstStep, size, channels, [=](T u, T v) {
      return saturate<T>(op(static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)));
    });
  }
  return zipRows<Loop::kSimd>(a, aStep, b, bStep, dst, dstStep, size, channels, [=](T u, T v) {
    return saturate<T>(scaleDownLanes(op(static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)), scaleFactor));
  });
}

}  // namespace prim

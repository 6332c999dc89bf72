// Row walkers that every element-wise primitive is built on: validation once, then a tight per-row loop.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// How a walker runs its inner loop: plainly (the scalar reference kernels) or marked simd, which asserts that the
// samples of a row are independent, so that the compiler vectorises it (the vectorised kernels).
enum class Loop : int { kPlain, kSimd };

// dst[i] = op(src[i]) over width x channels samples of each row. src may equal dst (in place).
template <Loop L = Loop::kPlain, class S, class D, class Op>
inline Status mapRows(const S* src, std::ptrdiff_t srcStep, D* dst, std::ptrdiff_t dstStep, Size size, int channels,
                      Op op) {
  if (channels <= 0) return kChannelErr;
  const Status s = checkRegions(src, srcStep, sizeof(S) * channels, dst, dstStep, sizeof(D) * channels, size);
  if (s != kOk) return s;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size.width) * channels;
  for (int y = 0; y < size.height; ++y) {
    const S* s0 = rowAt(src, srcStep, y);
    D* d0 = rowAt(dst, dstStep, y);
    if constexpr (L == Loop::kSimd) {
#pragma omp simd
      for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(s0[i]);
    } else {
      for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(s0[i]);
    }
  }
  return kOk;
}

// dst[i] = op(a[i], b[i]) over width x channels samples of each row. dst may equal a or b (in place, same step).
template <Loop L = Loop::kPlain, class A, class B, class D, class Op>
inline Status zipRows(const A* a, std::ptrdiff_t aStep, const B* b, std::ptrdiff_t bStep, D* dst,
                      std::ptrdiff_t dstStep, Size size, int channels, Op op) {
  if (channels <= 0) return kChannelErr;
  Status s = checkRegions(a, aStep, sizeof(A) * channels, b, bStep, sizeof(B) * channels, size);
  if (s == kOk) s = checkRegion(dst, dstStep, size, sizeof(D) * channels);
  if (s != kOk) return s;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size.width) * channels;
  for (int y = 0; y < size.height; ++y) {
    const A* a0 = rowAt(a, aStep, y);
    const B* b0 = rowAt(b, bStep, y);
    D* d0 = rowAt(dst, dstStep, y);
    if constexpr (L == Loop::kSimd) {
#pragma omp simd
      for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(a0[i], b0[i]);
    } else {
      for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(a0[i], b0[i]);
    }
  }
  return kOk;
}

// dst[i] = op() over width x channels samples of each row.
template <class D, class Op>
inline Status fillRows(D* dst, std::ptrdiff_t dstStep, Size size, int channels, Op op) {
  if (channels <= 0) return kChannelErr;
  const Status s = checkRegion(dst, dstStep, size, sizeof(D) * channels);
  if (s != kOk) return s;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size.width) * channels;
  for (int y = 0; y < size.height; ++y) {
    D* d0 = rowAt(dst, dstStep, y);
    for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(i);
  }
  return kOk;
}

// dst[x] = op(above, here, below, x) over each row of a one-channel region, where the three pointers are the
// source rows y - 1, y and y + 1: a 3x3 neighbourhood that reads one sample beyond the region on every side, so
// the caller keeps a one-sample frame around it. Each output comes from its own loads, so the loop vectorises.
template <class T, class Op>
inline Status map3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Op op) {
  const Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const T* above = rowAt(src, srcStep, y - 1);
    const T* here = rowAt(src, srcStep, y);
    const T* below = rowAt(src, srcStep, y + 1);
    T* out = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) out[x] = op(above, here, below, x);
  }
  return kOk;
}

}  // namespace prim

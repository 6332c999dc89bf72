// Row walkers that every element-wise primitive is built on: validation once, then a tight per-row loop.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// dst[i] = op(src[i]) over width x channels samples of each row. src may equal dst (in place).
template <class S, class D, class Op>
inline Status mapRows(const S* src, std::ptrdiff_t srcStep, D* dst, std::ptrdiff_t dstStep, Size size,
                      int channels, Op op) {
  if (channels <= 0) return kChannelErr;
  const Status s = checkRegions(src, srcStep, sizeof(S) * channels, dst, dstStep, sizeof(D) * channels, size);
  if (s != kOk) return s;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size.width) * channels;
  for (int y = 0; y < size.height; ++y) {
    const S* s0 = rowAt(src, srcStep, y);
    D* d0 = rowAt(dst, dstStep, y);
    for (std::ptrdiff_t i = 0; i < n; ++i) d0[i] = op(s0[i]);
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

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

}  // namespace prim

// Naive references for the filters: sums written out sample by sample, exact integer rounding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prim/core/geometry.h"
#include "prim/core/saturate.h"

namespace qvtest {

// n / d (d > 0) rounded to nearest with ties to even, by integer arithmetic alone.
inline std::int64_t divideHalfEven(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d, r = n % d;  // truncated toward zero
  if (r < 0) {
    q -= 1;
    r += d;
  }  // now n = q d + r with 0 <= r < d
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
  return q;
}

// One output of a one-dimensional convolution at `centre`, the taps stepping `tapStride` bytes.
template <class T>
T convolveAt(const T* centre, std::ptrdiff_t tapStride, const std::int32_t* taps, int length, int anchor, int divisor,
             prim::RoundMode mode = prim::RoundMode::kNearestEven) {
  std::int64_t sum = 0;
  for (int i = 0; i < length; ++i) sum += std::int64_t{taps[i]} * *prim::rowAt(centre, tapStride, anchor - i);
  return prim::saturate<T>(mode == prim::RoundMode::kTruncate ? sum / divisor : divideHalfEven(sum, divisor));
}
inline float convolveAt(const float* centre, std::ptrdiff_t tapStride, const float* taps, int length, int anchor,
                        int /*divisor*/ = 1, prim::RoundMode /*mode*/ = prim::RoundMode::kNearestEven) {
  float sum = 0;
  for (int i = 0; i < length; ++i) {
    const float term = taps[i] * *prim::rowAt(centre, tapStride, anchor - i);
    sum = i == 0 ? term : sum + term;
  }
  return sum;
}

// The convolution over a region, along columns or rows.
template <class T, class W>
void convolveRegion(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, prim::Size size,
                    const W* taps, int length, int anchor, int divisor, bool column,
                    prim::RoundMode mode = prim::RoundMode::kNearestEven) {
  const std::ptrdiff_t tapStride = column ? srcStep : static_cast<std::ptrdiff_t>(sizeof(T));
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      prim::rowAt(dst, dstStep, y)[x] =
          convolveAt(prim::rowAt(src, srcStep, y) + x, tapStride, taps, length, anchor, divisor, mode);
}

// A plane of samples inside a larger buffer with a margin on every side, so that stride bugs and writes
// outside the plane show.
template <class T>
struct PaddedPlane {
  PaddedPlane(int w, int h, int margin, T fill) : width(w), height(h), pad(margin) {
    stride = (w + 2 * margin) * static_cast<int>(sizeof(T));
    buffer.assign(static_cast<std::size_t>(w + 2 * margin) * (h + 2 * margin), fill);
  }
  T* data() { return &buffer[static_cast<std::size_t>(pad) * (width + 2 * pad) + pad]; }
  T& at(int x, int y) { return prim::rowAt(data(), stride, y)[x]; }
  int width, height, pad, stride;
  std::vector<T> buffer;
};

}  // namespace qvtest

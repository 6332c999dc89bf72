#include "prim/filter/filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "prim/core/saturate.h"
#include "prim/filter/divide.h"

namespace prim {
namespace {

// Columns are accumulated in chunks held on the stack, so the inner loops run over contiguous samples.
constexpr int kChunk = 256;

// Largest |sum| for which the quotient is still rounded exactly through a double.
constexpr double kExactSum = 4503599627370496.0;  // 2^52

template <class T>
const T* shifted(const T* base, std::ptrdiff_t byteStride, std::ptrdiff_t by) {
  return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(base) + by * byteStride);
}

// out[x] = saturate(reduce(sum over i of taps[i] x in_i[x])) for x < width, where in_i = centre shifted by
// (anchor - i) x tapStride bytes: the one loop behind both directions. The reduction runs as a loop of its own
// over the accumulators, so that it vectorises apart from the narrowing store.
template <class Acc, class T, class W, class D, class Reduce>
void convolveLine(const T* centre, std::ptrdiff_t tapStride, const W* taps, int length, int anchor, int width, D* out,
                  Reduce reduce) {
  Acc acc[kChunk];
  for (int x0 = 0; x0 < width; x0 += kChunk) {
    const int n = std::min(kChunk, width - x0);
    {
      const T* p = shifted(centre, tapStride, anchor) + x0;
      const Acc t = static_cast<Acc>(taps[0]);
#pragma omp simd
      for (int x = 0; x < n; ++x) acc[x] = t * static_cast<Acc>(p[x]);
    }
    for (int i = 1; i < length; ++i) {
      const T* p = shifted(centre, tapStride, anchor - i) + x0;
      const Acc t = static_cast<Acc>(taps[i]);
#pragma omp simd
      for (int x = 0; x < n; ++x) acc[x] += t * static_cast<Acc>(p[x]);
    }
#pragma omp simd
    for (int x = 0; x < n; ++x) acc[x] = reduce(acc[x]);
    D* o = out + x0;
    for (int x = 0; x < n; ++x) o[x] = saturate<D>(acc[x]);
  }
}

Status checkKernel(const void* taps, int length, int anchor) {
  if (taps == nullptr) return kNullPtr;
  if (length < 1 || anchor < 0 || anchor >= length) return kBadArg;
  return kOk;
}

// Runs the line loop over every output row. `column` chooses whether the taps step through rows or samples.
template <class Acc, class T, class W, class Reduce>
void convolveRegion(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, const W* taps,
                    int length, int anchor, bool column, Reduce reduce) {
  const std::ptrdiff_t tapStride = column ? srcStep : static_cast<std::ptrdiff_t>(sizeof(T));
  for (int y = 0; y < size.height; ++y)
    convolveLine<Acc>(rowAt(src, srcStep, y), tapStride, taps, length, anchor, size.width, rowAt(dst, dstStep, y),
                      reduce);
}

template <class T>
Status convolveInteger(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                       const std::int32_t* taps, int length, int anchor, int divisor, RoundMode mode,
                       bool column) {
  Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s == kOk) s = checkKernel(taps, length, anchor);
  if (s != kOk) return s;
  if (divisor < 1) return kBadArg;
  double tapMagnitude = 0;
  for (int i = 0; i < length; ++i) tapMagnitude += std::abs(static_cast<double>(taps[i]));
  const double sampleMagnitude = std::max(-static_cast<double>(std::numeric_limits<T>::lowest()),
                                          static_cast<double>(std::numeric_limits<T>::max()));
  const double bound = tapMagnitude * sampleMagnitude;
  if (bound >= kExactSum) return kBadArg;
  // Both the sum and the divisor are exact in a double, and the correctly rounded quotient of two such integers
  // lands on a half only when the exact quotient does: rounding it is the exact round-half-even division.
  const double d = divisor;
  const bool fast = bound <= 1073741824.0 && divisor <= 65536;
  const float inv = 1.0f / static_cast<float>(divisor);
  if (mode == RoundMode::kTruncate) {
    // Integer division truncates toward zero exactly.
    if (fast)
      convolveRegion<std::int32_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column,
                                   [divisor, inv](std::int32_t v) { return divideTruncate(v, divisor, inv); });
    else if (bound <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      convolveRegion<std::int32_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column,
                                   [divisor](std::int32_t v) { return v / divisor; });
    else
      convolveRegion<std::int64_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column,
                                   [divisor](std::int64_t v) { return v / divisor; });
  } else if (fast) {
    convolveRegion<std::int32_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column,
                                 [divisor, inv](std::int32_t v) { return divideHalfEven(v, divisor, inv); });
  } else if (bound <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    convolveRegion<std::int32_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column,
                                 [d](std::int32_t v) { return saturate<std::int32_t>(static_cast<double>(v) / d); });
  } else {
    convolveRegion<std::int64_t>(src, srcStep, dst, dstStep, size, taps, length, anchor, column, [d](std::int64_t v) {
      return std::int64_t{saturate<std::int32_t>(static_cast<double>(v) / d)};
    });
  }
  return kOk;
}

// Float taps on float or 8-bit samples: the single-precision sum, rounded and saturated by the store for 8 bits.
template <class T>
Status convolveFloat(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                     const float* taps, int length, int anchor, bool column) {
  Status s = checkRegions(src, srcStep, sizeof(T), dst, dstStep, sizeof(T), size);
  if (s == kOk) s = checkKernel(taps, length, anchor);
  if (s != kOk) return s;
  convolveRegion<float>(src, srcStep, dst, dstStep, size, taps, length, anchor, column, [](float v) { return v; });
  return kOk;
}

}  // namespace

template <class T>
Status filterColumn(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                    const std::int32_t* taps, int length, int anchor, int divisor, RoundMode mode) {
  return convolveInteger(src, srcStep, dst, dstStep, size, taps, length, anchor, divisor, mode, true);
}

template <class T>
Status filterRow(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                 const std::int32_t* taps, int length, int anchor, int divisor, RoundMode mode) {
  return convolveInteger(src, srcStep, dst, dstStep, size, taps, length, anchor, divisor, mode, false);
}

Status filterColumn(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                    const float* taps, int length, int anchor) {
  return convolveFloat(src, srcStep, dst, dstStep, size, taps, length, anchor, true);
}

Status filterRow(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                 const float* taps, int length, int anchor) {
  return convolveFloat(src, srcStep, dst, dstStep, size, taps, length, anchor, false);
}

Status filterColumn(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep,
                    Size size, const float* taps, int length, int anchor) {
  return convolveFloat(src, srcStep, dst, dstStep, size, taps, length, anchor, true);
}

Status filterRow(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep, Size size,
                 const float* taps, int length, int anchor) {
  return convolveFloat(src, srcStep, dst, dstStep, size, taps, length, anchor, false);
}

#define PRIM_FILTER_TYPES(X) X(std::uint8_t) X(std::int16_t)
#define PRIM_INSTANTIATE(T)                                                                                          \
  template Status filterColumn<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, const std::int32_t*, int, int, \
                                  int, RoundMode);                                                                   \
  template Status filterRow<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, const std::int32_t*, int, int, int, \
                               RoundMode);
PRIM_FILTER_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_FILTER_TYPES

}  // namespace prim

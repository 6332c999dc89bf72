/*
 * Finds the extremes of a one-channel float region and the minimum of a 16-bit integer region by a
 * running comparison across rows. Each row loop is written as a min/max reduction so it can
 * vectorise.
 */
#include "prim/stats/min_max.h"

#include <cstdint>
#include <limits>

namespace prim {

Status minMax(const float* src, std::ptrdiff_t srcStep, Size size, float* min, float* max) {
  const Status s = checkRegion(src, srcStep, size, sizeof(float));
  if (s != kOk) return s;
  if (min == nullptr || max == nullptr) return kNullPtr;
  // Starting at +inf and -inf lets any finite sample replace them; if no sample did, lo stays
  // above hi and the check below sets both to 0.
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (int y = 0; y < size.height; ++y) {
    const float* row = rowAt(src, srcStep, y);
    // Comparisons that are false for NaN keep the running values, so NaN never wins.
#pragma omp simd reduction(min : lo) reduction(max : hi)
    for (int x = 0; x < size.width; ++x) {
      lo = row[x] < lo ? row[x] : lo;
      hi = row[x] > hi ? row[x] : hi;
    }
  }
  if (lo > hi) lo = hi = 0.f;
  *min = lo;
  *max = hi;
  return kOk;
}

template <class T>
Status min(const T* src, std::ptrdiff_t srcStep, Size size, T* result) {
  if (result == nullptr) return kNullPtr;
  const Status s = checkRegion(src, srcStep, size, sizeof(T));
  if (s != kOk) return s;
  // Starting from the type's largest value means a region holding only that value returns it.
  T lo = std::numeric_limits<T>::max();
  for (int y = 0; y < size.height; ++y) {
    const T* row = rowAt(src, srcStep, y);
#pragma omp simd reduction(min : lo)
    for (int x = 0; x < size.width; ++x) lo = row[x] < lo ? row[x] : lo;
  }
  *result = lo;
  return kOk;
}

template Status min<std::int16_t>(const std::int16_t*, std::ptrdiff_t, Size, std::int16_t*);
template Status min<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, Size, std::uint16_t*);

}  // namespace prim

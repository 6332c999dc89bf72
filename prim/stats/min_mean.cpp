/*
 * Gives the minimum and the mean of a one-channel 16-bit region. Both functions validate the
 * result pointer and the region first. min keeps a running smallest sample seeded from the first
 * sample, and mean adds each row into a 64-bit total before one division by the sample count.
 */
#include "prim/stats/min_mean.h"

#include <cstdint>

namespace prim {

template <class T>
Status min(const T* src, std::ptrdiff_t srcStep, Size size, T* result) {
  if (result == nullptr) return kNullPtr;
  const Status s = checkRegion(src, srcStep, size, sizeof(T));
  if (s != kOk) return s;
  // Seeding with the region's first sample needs no sentinel; that sample is compared again in the
  // loop and cannot change the result.
  T m = src[0];
  for (int y = 0; y < size.height; ++y) {
    const T* row = rowAt(src, srcStep, y);
    for (int x = 0; x < size.width; ++x) m = row[x] < m ? row[x] : m;
  }
  *result = m;
  return kOk;
}

template <class T>
Status mean(const T* src, std::ptrdiff_t srcStep, Size size, double* result) {
  if (result == nullptr) return kNullPtr;
  const Status s = checkRegion(src, srcStep, size, sizeof(T));
  if (s != kOk) return s;
  std::int64_t sum = 0;
  for (int y = 0; y < size.height; ++y) {
    const T* row = rowAt(src, srcStep, y);
    // A row of int-sized sums cannot overflow 64 bits; the row loop stays a plain widening reduction.
    std::int64_t rowSum = 0;
    for (int x = 0; x < size.width; ++x) rowSum += row[x];
    sum += rowSum;
  }
  *result = static_cast<double>(sum) / (static_cast<double>(size.width) * static_cast<double>(size.height));
  return kOk;
}

template Status min<std::int16_t>(const std::int16_t*, std::ptrdiff_t, Size, std::int16_t*);
template Status min<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, Size, std::uint16_t*);
template Status mean<std::int16_t>(const std::int16_t*, std::ptrdiff_t, Size, double*);
template Status mean<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, Size, double*);

}  // namespace prim

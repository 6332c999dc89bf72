/*
 * Computes per-channel means of 8- and 16-bit regions, and the mean distances of 8-bit samples
 * above and below a pivot. Both functions validate the pointers and the region, then add the
 * samples row by row into 64-bit integer totals. They divide by width x height in double precision
 * only at the end, so the totals carry no rounding.
 */
#include "prim/stats/mean.h"

#include <type_traits>

namespace prim {

template <class T>
Status mean(const T* src, std::ptrdiff_t step, Size size, int channels, double* means) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 2, "exact 64-bit sums of 8- and 16-bit samples");
  if (means == nullptr) return kNullPtr;
  if (channels != 1 && channels != 3 && channels != 4) return kChannelErr;
  const Status s = checkRegion(src, step, size, sizeof(T) * channels);
  if (s != kOk) return s;
  // Signed samples sum in a signed accumulator, so that a negative total converts to double as such.
  using Sum = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
  Sum sums[4] = {0, 0, 0, 0};
  for (int y = 0; y < size.height; ++y) {
    const T* row = rowAt(src, step, y);
    // One channel takes a reduction loop per row whose partial sum is folded into sums[0];
    // interleaved channels walk pixel by pixel, with sample c of pixel x at x * channels + c.
    if (channels == 1) {
      Sum acc = 0;
#pragma omp simd reduction(+ : acc)
      for (int x = 0; x < size.width; ++x) acc += row[x];
      sums[0] += acc;
    } else {
      for (int x = 0; x < size.width; ++x)
        for (int c = 0; c < channels; ++c) sums[c] += row[static_cast<std::ptrdiff_t>(x) * channels + c];
    }
  }
  const double count = static_cast<double>(size.width) * static_cast<double>(size.height);
  for (int c = 0; c < channels; ++c) means[c] = static_cast<double>(sums[c]) / count;
  return kOk;
}

Status meanAboveBelow(const std::uint8_t* src, std::ptrdiff_t step, Size size, int pivot, double* above,
                      double* below) {
  if (above == nullptr || below == nullptr) return kNullPtr;
  const Status s = checkRegion(src, step, size, 1);
  if (s != kOk) return s;
  std::uint64_t up = 0, down = 0;
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* row = rowAt(src, step, y);
    // Per-row partials let the two sums vectorise together; each row's totals are then added to
    // the region totals.
    std::uint64_t u = 0, d = 0;
#pragma omp simd reduction(+ : u, d)
    for (int x = 0; x < size.width; ++x) {
      const int v = row[x];
      // Each sample adds to at most one of the two sums: with pivot 100, a sample of 130 adds 30
      // to u, a sample of 70 adds 30 to d, and 100 adds nothing.
      u += static_cast<std::uint32_t>(v > pivot ? v - pivot : 0);
      d += static_cast<std::uint32_t>(v < pivot ? pivot - v : 0);
    }
    up += u;
    down += d;
  }
  const double count = static_cast<double>(size.width) * static_cast<double>(size.height);
  *above = static_cast<double>(up) / count;
  *below = static_cast<double>(down) / count;
  return kOk;
}

template Status mean<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, Size, int, double*);
template Status mean<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, Size, int, double*);
template Status mean<std::int16_t>(const std::int16_t*, std::ptrdiff_t, Size, int, double*);

}  // namespace prim

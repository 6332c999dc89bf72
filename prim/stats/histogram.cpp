/*
 * Counts the samples of an 8- or 16-bit one-channel region into the bins between consecutive
 * levels. After checking the pointers, the region and that the levels rise strictly, it builds a
 * table with one bin index per possible sample value. A single pass over the region then only
 * looks up and increments, and the finished counts are copied to hist last.
 */
#include "prim/stats/histogram.h"

#include <algorithm>
#include <limits>

#include "prim/core/alloc.h"

namespace prim {

template <class T>
Status histogramRange(const T* src, std::ptrdiff_t srcStep, Size size, std::int64_t* hist, const int* levels,
                      int levelCount) {
  static_assert(sizeof(T) <= 2, "the bin table spans every value of the sample type");
  if (hist == nullptr || levels == nullptr) return kNullPtr;
  const Status s = checkRegion(src, srcStep, size, sizeof(T));
  if (s != kOk) return s;
  if (levelCount < 2) return kBadArg;
  for (int k = 1; k < levelCount; ++k)
    if (levels[k] <= levels[k - 1]) return kBadArg;

  // One bin index per sample value (-1: counted nowhere), so the pass over the region is a table look-up.
  constexpr int lo = std::numeric_limits<T>::lowest();
  constexpr int hi = std::numeric_limits<T>::max();
  // For std::int16_t, values = 32767 - (-32768) + 1 = 65536, and a sample v sits at index v - lo.
  constexpr std::size_t values = hi - lo + 1;
  const auto binOf = alignedArray<int>(values);
  const auto counts = alignedArray<std::int64_t>(static_cast<std::size_t>(levelCount));  // last slot: not counted
  if (!binOf || !counts) return kMemErr;
  std::fill(binOf.get(), binOf.get() + values, -1);
  std::fill(counts.get(), counts.get() + levelCount, std::int64_t{0});
  for (int k = 0; k + 1 < levelCount; ++k) {
    // Levels are clipped to the type's range, so levels {-5, 10, 300} on 8-bit samples fill
    // indices 0..9 with bin 0 and 10..255 with bin 1; a level pair wholly outside the range leaves
    // first >= end and fills nothing.
    const int first = levels[k] < lo ? lo : levels[k];
    const int end = levels[k + 1] > hi + 1 ? hi + 1 : levels[k + 1];
    for (int v = first; v < end; ++v) binOf[static_cast<std::size_t>(v - lo)] = k;
  }
  for (int y = 0; y < size.height; ++y) {
    const T* row = rowAt(src, srcStep, y);
    for (int x = 0; x < size.width; ++x) {
      const int k = binOf[static_cast<std::size_t>(static_cast<int>(row[x]) - lo)];
      // Samples with no bin land in the spare slot levelCount - 1, so every sample increments some
      // slot and that slot is never copied out.
      ++counts[static_cast<std::size_t>(k < 0 ? levelCount - 1 : k)];
    }
  }
  for (int k = 0; k + 1 < levelCount; ++k) hist[k] = counts[static_cast<std::size_t>(k)];
  return kOk;
}

template Status histogramRange<std::uint8_t>(const std::uint8_t*, std::ptrdiff_t, Size, std::int64_t*, const int*, int);
template Status histogramRange<std::int16_t>(const std::int16_t*, std::ptrdiff_t, Size, std::int64_t*, const int*, int);
template Status histogramRange<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, Size, std::int64_t*, const int*,
                                              int);

}  // namespace prim

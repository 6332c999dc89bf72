#include "prim/lut/lut.h"

#include <cstdint>

#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {
namespace {

template <class L>
Status checkKnots(const L* levels, const L* values, int count) {
  if (levels == nullptr || values == nullptr) return kNullPtr;
  if (count < 2) return kBadArg;
  for (int k = 0; k < count; ++k)
    if (!(levels[k] == levels[k])) return kBadArg;  // NaN
  for (int k = 1; k < count; ++k)
    if (levels[k] < levels[k - 1]) return kBadArg;
  return kOk;
}

// The interval of v: the last k with levels[k] <= v, so that of repeated levels the last one counts; -1 below the
// first level and count - 1 at or above the last.
template <class L, class V>
int intervalOf(const L* levels, int count, V v) {
  int k = count - 1;
  while (k >= 0 && !(static_cast<L>(levels[k]) <= v)) --k;
  return k;
}

// The integer curve at v, exact: (values[k] x run + (v - levels[k]) x rise) / run, rounded to nearest with ties
// to even as a whole (1 + 1/2 gives 2, not 1 + 0).
template <class T>
T curveAt(const int* levels, const int* values, int count, T v) {
  const int k = intervalOf(levels, count, static_cast<int>(v));
  if (k < 0) return saturate<T>(values[0]);
  if (k == count - 1) return saturate<T>(values[count - 1]);
  const std::int64_t run = std::int64_t{levels[k + 1]} - levels[k];
  const std::int64_t rise = std::int64_t{values[k + 1]} - values[k];
  return saturate<T>(divideEven(values[k] * run + (std::int64_t{v} - levels[k]) * rise, run));
}

float curveAt(const float* levels, const float* values, int count, float v) {
  const int k = intervalOf(levels, count, v);
  if (k < 0 || k == count - 1) return v;
  return values[k] + (v - levels[k]) * (values[k + 1] - values[k]) / (levels[k + 1] - levels[k]);
}

}  // namespace

Status lookup(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep, Size size,
              const std::uint8_t* table) {
  if (table == nullptr) return kNullPtr;
  return mapRows(src, srcStep, dst, dstStep, size, 1, [table](std::uint8_t v) { return table[v]; });
}

template <class T>
Status lookupLinear(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, const int* levels,
                    const int* values, int count) {
  const Status s = checkKnots(levels, values, count);
  if (s != kOk) return s;
  return mapRows(src, srcStep, dst, dstStep, size, 1, [=](T v) { return curveAt(levels, values, count, v); });
}

Status lookupLinear(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                    const float* levels, const float* values, int count) {
  const Status s = checkKnots(levels, values, count);
  if (s != kOk) return s;
  // One kernel: the search for each sample's interval. Select passes over the intervals in vector lanes were
  // measured no faster than this loop with the 13 knots of the weight curves.
  return mapRows(src, srcStep, dst, dstStep, size, 1, [=](float v) { return curveAt(levels, values, count, v); });
}

#define PRIM_LUT_TYPES(X) X(std::uint8_t) X(std::int16_t)
#define PRIM_INSTANTIATE(T) \
  template Status lookupLinear<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, const int*, const int*, int);
PRIM_LUT_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_LUT_TYPES

}  // namespace prim

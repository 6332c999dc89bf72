/*
 * Clamps one-channel samples to a level from above or from below. Each public function wraps its
 * comparison in a lambda and hands it to one shared row mapper, which picks the plain or the SIMD
 * loop of mapRows on each call.
 */
#include "prim/threshold/threshold.h"

#include <cstdint>

#include "prim/core/cpu.h"
#include "prim/core/rows.h"

namespace prim {

namespace {

template <class T, class Op>
Status thresholdRows(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Op op) {
  // The plain loop is taken whenever reference kernels are selected; both loops apply the same
  // per-sample op.
  if (referenceKernels()) return mapRows(src, srcStep, dst, dstStep, size, 1, op);
  return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, 1, op);
}

}  // namespace

template <class T>
Status thresholdAbove(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, T level) {
  return thresholdRows(src, srcStep, dst, dstStep, size, [level](T v) { return v > level ? level : v; });
}

template <class T>
Status thresholdBelow(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, T level) {
  return thresholdRows(src, srcStep, dst, dstStep, size, [level](T v) { return v < level ? level : v; });
}

// Each listed type instantiates both functions, six instantiations in all.
#define PRIM_THRESHOLD_TYPES(X) X(std::uint8_t) X(std::int16_t) X(float)
#define PRIM_INSTANTIATE(T)                                                                 \
  template Status thresholdAbove<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, T); \
  template Status thresholdBelow<T>(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, T);
PRIM_THRESHOLD_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_THRESHOLD_TYPES

}  // namespace prim

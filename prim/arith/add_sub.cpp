/*
 * Builds sums, differences, absolute differences and absolute values of integer regions. add and
 * sub pass a generic lambda to zipScaled, which handles scaling, rounding and saturation, together
 * with a lane width picked by sumLanes. absDiff and abs each choose, through referenceKernels(),
 * between a reference loop that works at 64-bit width and a `Loop::kSimd` loop with narrower
 * arithmetic. Both paths give the same saturated results.
 */
#include "prim/arith/add_sub.h"

#include <cstdint>

#include "prim/arith/sample_arith.h"
#include "prim/arith/scaled.h"
#include "prim/core/cpu.h"
#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {

namespace {

// Sums and differences of two 8-bit samples with the rounding bias of a scale factor up to 14 fit in 16-bit lanes.
template <class T>
Lanes sumLanes(int scaleFactor) {
  // Only 1-byte samples with a scale factor of at most 14 get 16-bit lanes; 16-bit samples always
  // get 32-bit lanes.
  return sizeof(T) == 1 && scaleFactor <= 14 ? Lanes::kInt16 : Lanes::kInt32;
}

}  // namespace

template <class T>
Status add(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels, int scaleFactor) {
  // The cast returns u + v in u's own type, which is the lane type zipScaled works in, so the sum
  // cannot be widened further.
  return zipScaled<T>(a, aStep, b, bStep, dst, dstStep, size, channels, scaleFactor, sumLanes<T>(scaleFactor),
                      [](auto u, auto v) { return static_cast<decltype(u)>(u + v); });
}

template <class T>
Status sub(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels, int scaleFactor) {
  return zipScaled<T>(a, aStep, b, bStep, dst, dstStep, size, channels, scaleFactor, sumLanes<T>(scaleFactor),
                      [](auto u, auto v) { return static_cast<decltype(u)>(u - v); });
}

template <class T>
Status absDiff(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
               Size size) {
  if (referenceKernels()) {
    // As the contract reads: exact for unsigned samples; for signed ones the saturating difference, then its
    // saturating absolute value.
    return zipRows(a, aStep, b, bStep, dst, dstStep, size, 1, [](T u, T v) {
      // For int16, -32768 - 32767 = -65535 fits only because the difference is formed at 64-bit
      // width.
      const std::int64_t exact = std::int64_t{u} - v;
      // For signed samples: -65535 saturates to -32768, and its magnitude 32768 then saturates to
      // 32767. For unsigned samples the exact magnitude already fits T.
      const std::int64_t d = std::is_signed_v<T> ? std::int64_t{saturate<T>(exact)} : exact;
      return saturate<T>(d < 0 ? -d : d);
    });
  }
  // sample::absDiff saturates the magnitude of the int difference, which gives the same min(|a -
  // b|, 32767) as the reference path.
  return zipRows<Loop::kSimd>(a, aStep, b, bStep, dst, dstStep, size, 1,
                              [](T u, T v) { return sample::absDiff(u, v); });
}

template <class T>
Status abs(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels) {
  if (referenceKernels()) {
    return mapRows(src, srcStep, dst, dstStep, size, channels, [](T v) {
      const std::int64_t w = v;
      return saturate<T>(w < 0 ? -w : w);
    });
  }
  return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels, [](T v) {
    // 32 bits are enough to negate -32768 for std::int16_t, the only type abs is instantiated for.
    const std::int32_t w = v;
    return saturate<T>(w < 0 ? -w : w);
  });
}

// An X-macro: every type listed gets the add, sub and absDiff instantiations below.
#define PRIM_ADD_SUB_TYPES(X) X(std::uint8_t) X(std::int16_t)
#define PRIM_INSTANTIATE(T)                                                                                       \
  template Status add<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, int, int); \
  template Status sub<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size, int, int); \
  template Status absDiff<T>(const T*, std::ptrdiff_t, const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size);
PRIM_ADD_SUB_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_ADD_SUB_TYPES

template Status sub<std::uint16_t>(const std::uint16_t*, std::ptrdiff_t, const std::uint16_t*, std::ptrdiff_t,
                                   std::uint16_t*, std::ptrdiff_t, Size, int, int);
// Outside the listed types, only sub for std::uint16_t and abs for std::int16_t exist. Any other T
// has no definition to link against.
template Status abs<std::int16_t>(const std::int16_t*, std::ptrdiff_t, std::int16_t*, std::ptrdiff_t, Size, int);

}  // namespace prim

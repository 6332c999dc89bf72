#include "prim/arith/arith.h"

#include <cstdint>

#include "prim/arith/scaled.h"
#include "prim/core/rows.h"

namespace prim {

Status mulC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels) {
  return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels, [=](float v) { return v * value; });
}

Status addC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels) {
  return mapRows<Loop::kSimd>(src, srcStep, dst, dstStep, size, channels, [=](float v) { return v + value; });
}

namespace {

// Largest constant magnitudes for which a 16-bit sample with the constant, plus a rounding half, stays in 32 bits.
constexpr int kMulFits32 = 1 << 14;
constexpr int kAddFits32 = 1 << 29;

bool within(int value, int limit) { return value >= -limit && value <= limit; }

}  // namespace

template <class T>
Status mulC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, scaleFactor, within(value, kMulFits32),
                   [value](auto v) { return v * value; });
}

template <class T>
Status addC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, scaleFactor, within(value, kAddFits32),
                   [value](auto v) { return v + value; });
}

template <class T>
Status subC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, scaleFactor, within(value, kAddFits32),
                   [value](auto v) { return v - value; });
}

#define PRIM_ARITH_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t)
#define PRIM_INSTANTIATE(T)                                                                    \
  template Status mulC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int); \
  template Status addC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int); \
  template Status subC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int);
PRIM_ARITH_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_ARITH_TYPES

}  // namespace prim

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

bool within(int value, int lo, int hi) {
  return value >= lo && value <= hi;
}

// Lanes that hold a product of a sample and the constant plus the rounding bias: 16 bits for 8-bit samples and a
// factor of 0..256 (255 x 256 + 64 < 2^16) with a scale factor up to 7, else 32 bits for factors up to 2^14.
template <class T>
Lanes productLanes(int value, int scaleFactor) {
  if (sizeof(T) == 1 && within(value, 0, 256) && scaleFactor <= 7) return Lanes::kUint16;
  return within(value, -(1 << 14), 1 << 14) ? Lanes::kInt32 : Lanes::kReference;
}

// Lanes that hold a sample plus or minus the constant plus the rounding bias: 16 bits for 8-bit samples and
// constants up to 2^14 with a scale factor up to 13, else 32 bits for constants up to 2^29.
template <class T>
Lanes sumLanes(int value, int scaleFactor) {
  if (sizeof(T) == 1 && within(value, -(1 << 14), 1 << 14) && scaleFactor <= 13) return Lanes::kInt16;
  return within(value, -(1 << 29), 1 << 29) ? Lanes::kInt32 : Lanes::kReference;
}

}  // namespace

template <class T>
Status mulC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, productLanes<T>(value, scaleFactor),
                   [](auto v, auto c) { return static_cast<decltype(v)>(v * c); });
}

template <class T>
Status addC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, sumLanes<T>(value, scaleFactor),
                   [](auto v, auto c) { return static_cast<decltype(v)>(v + c); });
}

template <class T>
Status subC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor) {
  return mapScaled(src, srcStep, dst, dstStep, size, channels, value, scaleFactor, sumLanes<T>(value, scaleFactor),
                   [](auto v, auto c) { return static_cast<decltype(v)>(v - c); });
}

#define PRIM_ARITH_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::uint16_t)
#define PRIM_INSTANTIATE(T)                                                                   \
  template Status mulC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int); \
  template Status addC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int); \
  template Status subC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int);
PRIM_ARITH_TYPES(PRIM_INSTANTIATE)
#undef PRIM_INSTANTIATE
#undef PRIM_ARITH_TYPES

}  // namespace prim

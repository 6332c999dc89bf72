#include "prim/arith/arith.h"

#include <cstdint>

#include "prim/core/rows.h"
#include "prim/core/saturate.h"

namespace prim {

Status mulC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels) {
  return mapRows(src, srcStep, dst, dstStep, size, channels, [=](float v) { return v * value; });
}

Status addC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels) {
  return mapRows(src, srcStep, dst, dstStep, size, channels, [=](float v) { return v + value; });
}

template <class T>
Status mulC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor) {
  return mapRows(src, srcStep, dst, dstStep, size, channels, [=](T v) {
    return saturateScaled<T>(static_cast<std::int64_t>(v) * value, scaleFactor);
  });
}

template <class T>
Status addC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor) {
  return mapRows(src, srcStep, dst, dstStep, size, channels, [=](T v) {
    return saturateScaled<T>(static_cast<std::int64_t>(v) + value, scaleFactor);
  });
}

#define PRIM_INSTANTIATE(T)                                                                                  \
  template Status mulC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int);               \
  template Status addC<T>(const T*, std::ptrdiff_t, int, T*, std::ptrdiff_t, Size, int, int);
PRIM_INSTANTIATE(std::uint8_t)
PRIM_INSTANTIATE(std::int16_t)
PRIM_INSTANTIATE(std::uint16_t)
#undef PRIM_INSTANTIATE

}  // namespace prim

// Integer arithmetic on single samples, for kernels that fuse several region operations into one row loop. Each
// helper gives exactly what the matching region operation gives on one sample: computed at full width, rounded
// to nearest with ties to even where it divides, saturated to the element type. Branch-free, so that row loops
// built from them vectorise.
//
// T is std::uint8_t or std::int16_t.
#pragma once

#include <cstdint>
#include <type_traits>

#include "prim/core/saturate.h"

namespace prim::sample {

// |a - b|; for 16-bit samples the saturated difference's saturated magnitude, so that it never exceeds 32767.
template <class T>
inline T absDiff(T a, T b) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return static_cast<T>((a > b ? a : b) - (a < b ? a : b));  // the larger less the smaller
  } else {
    const int d = int{a} - int{b};
    return saturate<T>(d < 0 ? -d : d);
  }
}

// a + b and a - b, saturated.
template <class T>
inline T addSat(T a, T b) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    const auto room = static_cast<T>(255 - a);
    return static_cast<T>(a + (b < room ? b : room));
  } else {
    return saturate<T>(int{a} + int{b});
  }
}
template <class T>
inline T subSat(T a, T b) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return static_cast<T>((a > b ? a : b) - b);
  } else {
    return saturate<T>(int{a} - int{b});
  }
}

// (a + b) / 2 rounded to nearest with ties to even: the sum with scale factor 1.
template <class T>
inline T halfSum(T a, T b) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    // The mean rounded up (the byte-lane average instruction), less one where the sum is odd and that mean is odd.
    const auto up = static_cast<T>((unsigned{a} + unsigned{b} + 1u) >> 1);
    return static_cast<T>(up - ((a ^ b) & up & 1u));
  } else {
    return saturate<T>(scaleDownLanes<std::int32_t>(int{a} + int{b}, 1));
  }
}

// a x k / 2^sf rounded to nearest with ties to even and saturated: multiplication by a constant with a scale
// factor (1 <= sf <= 30; |a x k| below 2^31).
template <class T>
inline T mulScaled(T a, int k, int sf) {
  return saturate<T>(scaleDownLanes<std::int32_t>(int{a} * k, sf));
}

}  // namespace prim::sample

// Integer arithmetic on single samples, for kernels that fuse several region operations into one row loop. Each
// helper gives exactly what the matching region operation gives on one sample: computed at full width, rounded
// to nearest with ties to even where it divides, saturated to the element type. Branch-free, so that row loops
// built from them vectorise.
//
// T is std::uint8_t or std::int16_t.
#pragma once

#include <cstdint>
#include <limits>

#include "prim/core/saturate.h"

namespace prim::sample {

// Built on saturate() and scaleDownLanes() of prim/core/saturate.h.

template <class T>
inline T clampTo(int v) {
  return saturate<T>(static_cast<std::int32_t>(v));
}

// |a - b|; for 16-bit samples the saturated difference's saturated magnitude, so that it never exceeds 32767.
template <class T>
inline T absDiff(T a, T b) {
  const int d = int{a} - int{b};
  return clampTo<T>(d < 0 ? -d : d);
}

// a + b and a - b, saturated.
template <class T>
inline T addSat(T a, T b) {
  return clampTo<T>(int{a} + int{b});
}
template <class T>
inline T subSat(T a, T b) {
  return clampTo<T>(int{a} - int{b});
}

// (a + b) / 2 rounded to nearest with ties to even: the sum with scale factor 1.
template <class T>
inline T halfSum(T a, T b) {
  return clampTo<T>(scaleDownLanes<std::int32_t>(int{a} + int{b}, 1));
}

// a x k / 2^sf rounded to nearest with ties to even and saturated: multiplication by a constant with a scale
// factor (1 <= sf <= 30; |a x k| below 2^31).
template <class T>
inline T mulScaled(T a, int k, int sf) {
  return clampTo<T>(scaleDownLanes<std::int32_t>(int{a} * k, sf));
}

// saturate<T>(v) of a float, branch-free for 8- and 16-bit targets: rounded to nearest with ties to even, NaN 0,
// clamped to T's range. Adding and subtracting 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer by
// the current rounding mode (nearest, ties to even, which the library's threads run with); larger magnitudes come
// out inexact but still beyond T's range, so the clamp that follows gives the limit, as infinities do.
template <class T>
inline T roundFloat(float v) {
  static_assert(sizeof(T) <= 2 && std::numeric_limits<T>::is_integer);
  constexpr float lo = static_cast<float>(std::numeric_limits<T>::lowest());
  constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
  constexpr float magic = 12582912.f;
  float r = (v + magic) - magic;
  r = r == r ? r : 0.f;
  r = r < lo ? lo : r;
  r = r > hi ? hi : r;
  return static_cast<T>(static_cast<int>(r));
}

}  // namespace prim::sample

// Integer arithmetic on single samples, for kernels that fuse several region operations into one row loop. Each
// helper gives exactly what the matching region operation gives on one sample: computed at full width, rounded
// to nearest with ties to even where it divides, saturated to the element type. Branch-free, so that row loops
// built from them vectorise.
//
// T is std::uint8_t or std::int16_t.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace prim::sample {

template <class T>
inline T clampTo(int v) {
  return static_cast<T>(std::min(std::max(v, int{std::numeric_limits<T>::lowest()}), int{std::numeric_limits<T>::max()}));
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

// v / 2^sf rounded to nearest with ties to even, for 1 <= sf <= 30 and any int v (an arithmetic shift floors).
inline int shiftRoundEven(int v, int sf) {
  const int q = v >> sf;
  const int r = v - (q << sf);
  return q + ((r + (q & 1)) > (1 << (sf - 1)) ? 1 : 0);
}

// (a + b) / 2 rounded to nearest with ties to even: the sum with scale factor 1.
template <class T>
inline T halfSum(T a, T b) {
  return clampTo<T>(shiftRoundEven(int{a} + int{b}, 1));
}

// a x k / 2^sf rounded to nearest with ties to even and saturated: multiplication by a constant with a scale
// factor (1 <= sf <= 30; |a x k| below 2^31).
template <class T>
inline T mulScaled(T a, int k, int sf) {
  return clampTo<T>(shiftRoundEven(int{a} * k, sf));
}

// sum / divisor rounded to nearest, for an odd divisor (no ties can occur) and any sign of sum.
inline int divRoundOdd(int sum, int divisor) {
  const int n = 2 * sum + divisor;
  const int d = 2 * divisor;
  const int q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;  // floor
}

}  // namespace prim::sample

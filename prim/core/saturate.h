// The one place for float-to-integer rounding and saturation.
//
// saturate<To>(v)      round to nearest, ties to even (the default rounding mode), then clamp; NaN gives 0.
// truncate<To>(v)      round toward zero, then clamp; NaN gives 0.
// scaleDown(v, sf)     integer divided by 2^sf with ties to even (sf may be negative: multiply), 64-bit exact.
// scaleDownLanes(v, sf) the same for 1 <= sf in branch-free arithmetic of v's own width (vectorised loops).
// divideEven(v, d)     integer divided by d > 0 with ties to even, 64-bit exact.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace prim {

enum class RoundMode : int { kTruncate = 0, kNearestEven = 1 };

namespace detail {

template <class To>
inline constexpr double lowest = static_cast<double>(std::numeric_limits<To>::lowest());
template <class To>
inline constexpr double highest = static_cast<double>(std::numeric_limits<To>::max());

}  // namespace detail

template <class To, class From>
inline To saturate(From v) {
  if constexpr (std::is_floating_point_v<To>) {
    return static_cast<To>(v);
  } else if constexpr (std::is_floating_point_v<From>) {
    static_assert(sizeof(To) <= 4, "64-bit targets are not rounded exactly in double");
    double d = static_cast<double>(v);
    if (!(d == d)) return To(0);
    // The limits are integers, so clamping before rounding equals rounding before clamping; lrint rounds by the
    // current mode (nearest, ties to even) and compiles to one instruction.
    d = d < detail::lowest<To> ? detail::lowest<To> : d;
    d = d > detail::highest<To> ? detail::highest<To> : d;
    return static_cast<To>(std::lrint(d));
  } else if constexpr (std::is_signed_v<From> && sizeof(From) <= 4 && sizeof(To) < 4) {
    // Narrowing a 32-bit (or narrower) signed value: two selects in lanes of the source's width (16 or 32 bits),
    // so element loops vectorise without widening.
    using W = std::conditional_t<(sizeof(From) <= 2), std::int16_t, std::int32_t>;
    constexpr std::int64_t lo64 =
        std::max<std::int64_t>(std::numeric_limits<To>::lowest(), std::numeric_limits<W>::lowest());
    constexpr std::int64_t hi64 = std::min<std::int64_t>(std::numeric_limits<To>::max(), std::numeric_limits<W>::max());
    constexpr W lo = static_cast<W>(lo64);
    constexpr W hi = static_cast<W>(hi64);
    const W w = static_cast<W>(v);
    const W atLeast = w < lo ? lo : w;  // two plain selects (min and max), which the compiler keeps in W's lanes
    return static_cast<To>(atLeast > hi ? hi : atLeast);
  } else if constexpr (!std::is_signed_v<From> && sizeof(From) <= 4 && sizeof(To) < 4) {
    constexpr std::uint32_t hi = static_cast<std::uint32_t>(std::numeric_limits<To>::max());
    const std::uint32_t w = v;
    return static_cast<To>(w > hi ? hi : w);
  } else {
    using Wide = std::conditional_t<std::is_signed_v<From>, std::int64_t, std::uint64_t>;
    const Wide w = static_cast<Wide>(v);
    if constexpr (std::is_signed_v<From>) {
      if (w < static_cast<std::int64_t>(std::numeric_limits<To>::lowest())) return std::numeric_limits<To>::lowest();
      if (w > static_cast<std::int64_t>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    } else {
      if (w > static_cast<std::uint64_t>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    }
    return static_cast<To>(w);
  }
}

template <class To, class From>
inline To truncate(From v) {
  static_assert(std::is_integral_v<To> && std::is_floating_point_v<From>);
  static_assert(sizeof(To) <= 4, "64-bit targets are not rounded exactly in double");
  double d = static_cast<double>(v);
  if (!(d == d)) return To(0);
  d = d < detail::lowest<To> ? detail::lowest<To> : d;
  d = d > detail::highest<To> ? detail::highest<To> : d;
  return static_cast<To>(d);
}

// saturate<To>(v) of a float for a target of at most 16 bits, written without calls or branches so that row loops
// over it vectorise: adding and removing 1.5 x 2^23 leaves the nearest integer of a float below 2^22 in magnitude
// (ties to even, the default rounding mode); larger magnitudes come out inexact but still beyond the target's
// range, so the clamp that follows gives the limit, as it does for infinities. NaN gives 0.
template <class To>
inline To saturateFloat(float v) {
  static_assert(std::is_integral_v<To> && sizeof(To) <= 2);
  constexpr float lo = static_cast<float>(std::numeric_limits<To>::lowest());
  constexpr float hi = static_cast<float>(std::numeric_limits<To>::max());
  float r = (v + 12582912.0f) - 12582912.0f;
  r = r == r ? r : 0.f;
  r = r < lo ? lo : r;
  r = r > hi ? hi : r;
  return static_cast<To>(static_cast<int>(r));
}

template <class To, class From>
inline To convertRounded(From v, RoundMode mode) {
  return mode == RoundMode::kTruncate ? truncate<To>(v) : saturate<To>(v);
}

// v / 2^sf rounded to nearest with ties to even; a negative sf multiplies. Caller saturates the result.
inline std::int64_t scaleDown(std::int64_t v, int sf) {
  if (sf <= 0) return sf <= -63 ? (v == 0 ? 0 : (v > 0 ? INT64_MAX : INT64_MIN)) : v * (std::int64_t{1} << -sf);
  if (sf >= 63) return 0;
  const std::int64_t q = v >> sf;  // floor
  const std::int64_t r = v - (q << sf);
  const std::int64_t half = std::int64_t{1} << (sf - 1);
  if (r > half || (r == half && (q & 1))) return q + 1;
  return q;
}

// scaleDown for 1 <= sf < the width of I, in lanes of I (std::int32_t, or an unsigned type for sums that are not
// negative), without branches so that element loops vectorise: floor((v + 2^(sf-1) - 1 + (floor(v / 2^sf) & 1))
// / 2^sf), which is v / 2^sf rounded to nearest with ties to even. v + 2^(sf-1) must fit in I.
template <class I>
inline I scaleDownLanes(I v, int sf) {
  // Every step is narrowed back to I (no value changes: the caller keeps them in range), so that the compiler
  // keeps 16-bit lanes 16 bits wide.
  const I odd = static_cast<I>((v >> sf) & 1);
  const I bias = static_cast<I>((I{1} << (sf - 1)) - 1);
  const I biased = static_cast<I>(static_cast<I>(v + bias) + odd);
  return static_cast<I>(biased >> sf);
}

// v / d rounded to nearest with ties to even, for d > 0, exact in 64 bits (the quotient of a negative v rounds the
// same way: -2.5 -> -2). Caller saturates the result.
inline std::int64_t divideEven(std::int64_t v, std::int64_t d) {
  std::int64_t q = v / d, r = v % d;  // toward zero
  if (r < 0) {
    q -= 1;
    r += d;
  }  // floor: v = q d + r with 0 <= r < d
  return q + ((r > d - r || (r == d - r && (q & 1) != 0)) ? 1 : 0);
}

template <class To>
inline To saturateScaled(std::int64_t v, int sf) {
  return saturate<To>(scaleDown(v, sf));
}

}  // namespace prim

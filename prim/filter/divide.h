// Exact division of integer filter sums in 32- and 16-bit lanes, shared by the filter families: no integer division
// instruction, so that the loops over a row vectorise.
#pragma once

#include <cstdint>

namespace prim {

// Floor quotient q and remainder 0 <= r < d of s / d, exactly, for |s| <= 2^30 and 1 <= d <= 2^16 (inv = 1 / d,
// in float). Each float product is only an estimate of a quotient, in range by construction (below 2^31 in
// magnitude): the first leaves a remainder below 2^17, the second lands within one of the floor, and the
// integer remainder settles the rest. Plain int32 lanes and selects only, so the loops over a chunk vectorise.
inline void divideFloor(std::int32_t s, std::int32_t d, float inv, std::int32_t& q, std::int32_t& r) {
  q = static_cast<std::int32_t>(static_cast<float>(s) * inv);
  r = s - q * d;
  const std::int32_t q2 = static_cast<std::int32_t>(static_cast<float>(r) * inv);
  q += q2;
  r -= q2 * d;
  const bool negative = r < 0;
  q -= negative ? 1 : 0;
  r += negative ? d : 0;
  const bool over = r >= d;
  q += over ? 1 : 0;
  r -= over ? d : 0;
}

// s / d rounded to nearest with ties to even, or toward zero; ranges as for divideFloor.
inline std::int32_t divideHalfEven(std::int32_t s, std::int32_t d, float inv) {
  std::int32_t q, r;
  divideFloor(s, d, inv, q, r);
  const bool up = 2 * r > d || (2 * r == d && (q & 1) != 0);
  return q + (up ? 1 : 0);
}
inline std::int32_t divideTruncate(std::int32_t s, std::int32_t d, float inv) {
  std::int32_t q, r;
  divideFloor(s, d, inv, q, r);
  return q + (s < 0 && r != 0 ? 1 : 0);
}

// s / d rounded to nearest for an odd d (no ties) and |s| < 2^21, in float lanes: (s + d/2) / d lies at least
// 1/(2d) away from every integer, farther than the two roundings of the float product can move it, so its floor
// is exact. halfD = d / 2 and inv = 1 / d, in float.
inline std::int32_t divideOddNearest(std::int32_t s, float halfD, float inv) {
  const float x = (static_cast<float>(s) + halfD) * inv;
  const std::int32_t t = static_cast<std::int32_t>(x);  // toward zero
  return t - (x < static_cast<float>(t) ? 1 : 0);       // floor
}

// Rounded quotients of sums of bytes by an odd area in 16-bit lanes: floor((s + (d - 1) / 2) / d) (no ties, d odd)
// as the high half of a 16-bit product shifted further, with a multiplier exact for every s up to the largest
// window sum.
struct NearestDivide16 {
  std::uint16_t bias = 0, multiplier = 0;
  int shift = 0;

  // Whether such a multiplier exists for sums up to `maxSum`.
  bool fit(std::int32_t d, std::int32_t maxSum) {
    const std::int64_t top = std::int64_t{maxSum} + (d - 1) / 2;
    if (d < 3 || d % 2 == 0 || top > 0xffff) return false;
    for (int s = 16; s < 32; ++s) {
      const std::int64_t p = std::int64_t{1} << s;
      const std::int64_t m = (p + d - 1) / d;
      // floor(b m / 2^s) = floor(b / d) for every b <= top while b (m d - 2^s) < 2^s.
      if (m <= 0xffff && top * (m * d - p) < p) {
        bias = static_cast<std::uint16_t>((d - 1) / 2);
        multiplier = static_cast<std::uint16_t>(m);
        shift = s - 16;
        return true;
      }
    }
    return false;
  }
  std::uint16_t operator()(std::uint16_t s) const {
    const auto b = static_cast<std::uint16_t>(s + bias);
    const auto high = static_cast<std::uint16_t>((std::uint32_t{b} * multiplier) >> 16);
    return static_cast<std::uint16_t>(high >> shift);
  }
};

}  // namespace prim

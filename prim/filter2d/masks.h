// The fixed masks of the two-dimensional filters and the division shortcut of the 8-bit 5x5 Gaussian (internal to
// the family; its tests check the shortcut against exact division for every reachable sum).
#pragma once

#include <cstdint>

namespace prim {

inline constexpr std::int32_t kGauss3x3Taps[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
inline constexpr int kGauss3x3Divisor = 16;

inline constexpr std::int32_t kGauss5x5Taps[25] = {2,  7,  12, 7,  2,  7,  31, 52, 31, 7,  12, 52, 127,
                                                   52, 12, 7,  31, 52, 31, 7,  2,  7,  12, 7,  2};
inline constexpr int kGauss5x5Divisor = 571;
// Largest sum of the 5x5 mask over 8-bit samples.
inline constexpr std::uint32_t kGauss5x5MaxSum8u = 571u * 255u;

// s / 571 rounded to nearest (571 is odd: no ties) for 0 <= s <= kGauss5x5MaxSum8u, by one multiplication and a
// shift: 29382 / 2^24 lies just above 1 / 571, and the offset 286 turns the floor into the rounding. The product
// stays below 2^32.
inline std::uint32_t divide571(std::uint32_t s) {
  return ((s + 286u) * 29382u) >> 24;
}

}  // namespace prim

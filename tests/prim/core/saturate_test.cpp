/*
 * Tests the saturating conversions: float to integer with ties rounded to even and then clamped,
 * and the call-free saturateFloat checked against saturate. It also covers truncation toward zero,
 * integer-to-integer clamps, and scaleDown, which divides by a power of two with ties to even. A
 * shared table gives each float input its expected result for four integer types.
 */
#include "prim/core/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// These are the expected results for uint8, int16, uint16 and int32, in that order.
struct FloatCase {
  float in;
  int u8, s16, u16, s32;
};

// Ties at both parities, the limits and the largest floats below them, NaN and infinities.
const FloatCase kNearestEven[] = {
    {0.5f, 0, 0, 0, 0},
    {1.5f, 2, 2, 2, 2},
    {2.5f, 2, 2, 2, 2},
    {-0.5f, 0, 0, 0, 0},
    {-1.5f, 0, -2, 0, -2},
    {-2.5f, 0, -2, 0, -2},
    {-0.7f, 0, -1, 0, -1},
    {254.5f, 254, 254, 254, 254},
    {255.5f, 255, 256, 256, 256},
    {std::nextafter(255.5f, 0.f), 255, 255, 255, 255},
    {32767.5f, 255, 32767, 32768, 32768},
    {-32768.5f, 0, -32768, 0, -32768},
    {65535.5f, 255, 32767, 65535, 65536},
    {std::nextafter(65535.5f, 0.f), 255, 32767, 65535, 65535},
    {3.0e9f, 255, 32767, 65535, std::numeric_limits<int>::max()},
    {-3.0e9f, 0, -32768, 0, std::numeric_limits<int>::min()},
    {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0},
    {std::numeric_limits<float>::infinity(), 255, 32767, 65535, std::numeric_limits<int>::max()},
    {-std::numeric_limits<float>::infinity(), 0, -32768, 0, std::numeric_limits<int>::min()},
};

// Example: -1.5 rounds to even -2, which uint8 and uint16 clamp to 0. Also, 32767.5 rounds to
// 32768, which fits only uint16 and int32.
TEST(Saturate, FloatRoundsTiesToEvenAndClamps) {
  for (const auto& c : kNearestEven) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(prim::saturate<std::uint8_t>(c.in), c.u8);
    EXPECT_EQ(prim::saturate<std::int16_t>(c.in), c.s16);
    EXPECT_EQ(prim::saturate<std::uint16_t>(c.in), c.u16);
    EXPECT_EQ(prim::saturate<std::int32_t>(c.in), c.s32);
  }
}

// The call-free form agrees with saturate on the boundary table (NaN, infinities and magnitudes beyond 2^22
// included), on floats around 2^22, 2^23 and the largest, and on every quarter step and neighbouring float across
// the 16-bit ranges.
TEST(Saturate, FloatFormWithoutCallsAgreesWithSaturate) {
  // saturateFloat is checked only for the three narrower types, so the int32 column is unused
  // here.
  for (const auto& c : kNearestEven) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(prim::saturateFloat<std::uint8_t>(c.in), c.u8);
    EXPECT_EQ(prim::saturateFloat<std::int16_t>(c.in), c.s16);
    EXPECT_EQ(prim::saturateFloat<std::uint16_t>(c.in), c.u16);
  }
  // From 2^23 upward every float is an integer, so only clamping decides these results.
  for (float w : {4194303.5f, 4194304.f, -4194304.5f, 8388607.f, 8388608.f, -8388609.f, 1e30f, -1e30f,
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                  std::numeric_limits<float>::denorm_min(), -0.f}) {
    ASSERT_EQ(prim::saturateFloat<std::uint8_t>(w), prim::saturate<std::uint8_t>(w)) << w;
    ASSERT_EQ(prim::saturateFloat<std::int16_t>(w), prim::saturate<std::int16_t>(w)) << w;
    ASSERT_EQ(prim::saturateFloat<std::uint16_t>(w), prim::saturate<std::uint16_t>(w)) << w;
  }
  // Quarter steps over -70000..70000 hit every tie and reach past both ends of int16 and uint16.
  // The neighbouring floats test one ulp on each side of each tie.
  for (int q = -4 * 70000; q <= 4 * 70000; ++q) {
    const float v = static_cast<float>(q) * 0.25f;
    for (float w : {v, std::nextafter(v, -1e9f), std::nextafter(v, 1e9f)}) {
      ASSERT_EQ(prim::saturateFloat<std::uint8_t>(w), prim::saturate<std::uint8_t>(w)) << w;
      ASSERT_EQ(prim::saturateFloat<std::int16_t>(w), prim::saturate<std::int16_t>(w)) << w;
      ASSERT_EQ(prim::saturateFloat<std::uint16_t>(w), prim::saturate<std::uint16_t>(w)) << w;
    }
  }
}

TEST(Saturate, TruncateRoundsTowardZeroAndClamps) {
  EXPECT_EQ(prim::truncate<std::uint8_t>(254.99f), 254);
  EXPECT_EQ(prim::truncate<std::int16_t>(-2.99f), -2);
  EXPECT_EQ(prim::truncate<std::uint8_t>(-0.99f), 0);
  EXPECT_EQ(prim::truncate<std::uint16_t>(70000.f), 65535);
  EXPECT_EQ(prim::truncate<std::int16_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Saturate, IntegerToIntegerClamps) {
  EXPECT_EQ(prim::saturate<std::uint8_t>(-1), 0);
  EXPECT_EQ(prim::saturate<std::uint8_t>(256), 255);
  // 40000 clamps to 32767 instead of wrapping to a negative value.
  EXPECT_EQ(prim::saturate<std::int16_t>(std::uint16_t{40000}), 32767);
  EXPECT_EQ(prim::saturate<std::uint16_t>(std::int16_t{-5}), 0);
}

TEST(Saturate, ScaleDownRoundsTiesToEven) {
  struct Case {
    std::int64_t v;
    int sf;
    std::int64_t out;
  } cases[] = {{5, 1, 2}, {7, 1, 4}, {-5, 1, -2}, {-7, 1, -4}, {6, 2, 2}, {10, 2, 2},
               {-6, 2, -2}, {-10, 2, -2}, {11, 2, 3}, {3, 0, 3}, {3, -2, 12}, {-1, 1, 0}};
  // The result is v / 2^sf with ties to even: 5 / 2 = 2.5 gives 2, 7 / 2 gives 4, 10 / 4 = 2.5
  // gives 2 and -1 / 2 gives 0. A negative sf multiplies, so 3 with -2 gives 12.
  for (const auto& c : cases) EXPECT_EQ(prim::scaleDown(c.v, c.sf), c.out) << c.v << " >> " << c.sf;
  // 600 / 2 = 300 is clamped to 255.
  EXPECT_EQ(prim::saturateScaled<std::uint8_t>(600, 1), 255);
}

}  // namespace

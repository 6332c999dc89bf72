/*
 * Tests prim::lookup, which maps each 8-bit sample through a 256-entry table, and
 * prim::lookupLinear, which maps samples through a piecewise-linear curve given as knot levels and
 * values. The curve helper runs lookupLinear on a single sample so that integer cases can be
 * listed as plain tables. Integer outputs are checked for rounding of the whole interpolated value
 * with ties to even, for saturation, and for holding the first or last value outside the knots.
 * Float outputs instead keep the input unchanged outside the knots. Every refusal is checked to
 * leave the samples unwritten.
 */
#include "prim/lut/lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using prim::Size;

// The table reverses byte values, and source and destination are the same buffer, so the lookup
// runs in place. The 16x16 image uses a row step of 17, so one padding sample (value 9) sits after
// each row and must not be touched.
TEST(Lut, ByteLookupMapsEverySampleInPlaceAndRefusesANullTable) {
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  std::vector<std::uint8_t> img(256 + 16, 9);
  // Sample i goes to row i / 16, column i % 16. For example, i = 17 is stored at 1 * 17 + 1 = 18.
  for (int i = 0; i < 256; ++i) img[(i / 16) * 17 + i % 16] = static_cast<std::uint8_t>(i);  // 16 rows of 16, step 17
  ASSERT_EQ(prim::lookup(img.data(), 17, img.data(), 17, Size{16, 16}, table), prim::kOk);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(img[(i / 16) * 17 + i % 16], 255 - i);
  // The padding sample after each of rows 0 to 14 still holds 9, so the lookup stayed within the
  // 16-sample width.
  for (int y = 0; y < 15; ++y) EXPECT_EQ(img[y * 17 + 16], 9);
  // A null table is refused with kNullPtr. A zero height or a zero width is refused with kSizeErr.
  EXPECT_EQ(prim::lookup(img.data(), 17, img.data(), 17, Size{16, 16}, nullptr), prim::kNullPtr);
  EXPECT_EQ(prim::lookup(img.data(), 17, img.data(), 17, Size{16, 0}, table), prim::kSizeErr);
  EXPECT_EQ(prim::lookup(img.data(), 17, img.data(), 17, Size{0, 5}, table), prim::kSizeErr);
}

// Runs lookupLinear on a 1x1 image whose step is one sample and returns the result. A status other
// than kOk is a non-fatal failure, and in that case out stays 0.
template <class T>
T curve(const std::vector<int>& levels, const std::vector<int>& values, T v) {
  T out = 0;
  EXPECT_EQ(prim::lookupLinear<T>(&v, sizeof(T), &out, sizeof(T), Size{1, 1}, levels.data(), values.data(),
                                  static_cast<int>(levels.size())),
            prim::kOk);
  return out;
}

TEST(Lut, IntegerCurveRoundsTheWholeInterpolationTiesToEven) {
  // Each case gives the knots (levels paired with values), an input and the expected output. With
  // knots (0,1) and (4,3), input 1 gives 1.5 and input 3 gives 2.5, and both round to 2. This
  // shows that the whole interpolated value is rounded, not only the step added to the first
  // value.
  struct Case {
    std::vector<int> levels, values;
    std::int16_t v, expected;
  } const cases[] = {
      {{0, 4}, {0, 2}, 1, 0},
      {{0, 4}, {0, 2}, 3, 2},  // +0.5 and +1.5
      {{0, 4}, {0, -2}, 1, 0},
      {{0, 4}, {0, -2}, 3, -2},  // -0.5 and -1.5
      {{0, 4}, {1, 3}, 1, 2},
      {{0, 4}, {1, 3}, 3, 2},  // 1.5 and 2.5 as a whole
      {{0, 4}, {-1, -3}, 1, -2},
      {{0, 4}, {-1, -3}, 3, -2},                   // -1.5 and -2.5
      {{0, 10, 10, 20}, {0, 100, 50, 70}, 9, 90},  // repeated levels: the last one counts
      {{0, 10, 10, 20}, {0, 100, 50, 70}, 10, 50},
      {{0, 10, 10, 20}, {0, 100, 50, 70}, 15, 60},
      {{0, 10, 10, 20}, {0, 100, 50, 70}, 20, 70},     // at the last level: the last value
      {{0, 10, 10, 20}, {0, 100, 50, 70}, 32767, 70},  // above it too
      {{0, 10, 10, 20}, {0, 100, 50, 70}, -3, 0},      // below the first level: the first value
      {{0, 10}, {0, 100000}, 5, 32767},                // saturated
      {{-32768, 32767}, {-32768, 32767}, -32768, -32768},
      {{-32768, 32767}, {-32768, 32767}, 12345, 12345},
  };
  // The input is streamed on failure so that the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(curve(c.levels, c.values, c.v), c.expected) << c.v;
  // For 8-bit samples, knots (0,255) and (255,0) give 255 - 128 = 127 at input 128. Input 255 with
  // value 1000 saturates to 255. Input 3 is below the first level 10, so it takes the first value
  // -5, which saturates to 0.
  EXPECT_EQ(curve<std::uint8_t>({0, 255}, {255, 0}, 128), 127);
  EXPECT_EQ(curve<std::uint8_t>({0, 255}, {0, 1000}, 255), 255);
  EXPECT_EQ(curve<std::uint8_t>({10, 20}, {-5, 40}, 3), 0);
}

// The 16-bit Gaussian weight curve of the temporal filter: levels trunc(min(strength x m, 32767)), then 32767.
std::vector<int> weightLevels(double strength) {
  // Multipliers of strength. For strength 1000, the levels are 0, 150, 250, 500, 1000, 1250, 1500,
  // 1750, 2000, 2250, 3000, 5000, followed by the final 32767.
  const double m[] = {0, 0.15, 0.25, 0.5, 1, 1.25, 1.5, 1.75, 2, 2.25, 3, 5};
  std::vector<int> levels;
  // The cast truncates toward zero. The clamp keeps each level inside the 16-bit range.
  for (double k : m) levels.push_back(static_cast<int>(std::min(strength * k, 32767.0)));
  levels.push_back(32767);
  return levels;
}
// There is one value per level (13 in all). The last two levels share the value 0, so whether the
// top level repeats or not, the top of the curve is 0.
const std::vector<int> kWeightValues = {32767, 32038, 30782, 25519, 12054, 6868, 3454, 1533, 600, 207, 4, 0, 0};

TEST(Lut, IntegerWeightCurveWithRepeatedTopLevelsGivesTheLastValueAtTheTop) {
  const auto levels = weightLevels(1000);
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 0), 32767);
  // Input 75 lies between (0, 32767) and (150, 32038): 32767 + 75 * (32038 - 32767) / 150 =
  // 32402.5, which rounds to the even 32402.
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 75), 32402);  // 32767 - 364.5: the tie to even
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 1), 32762);   // 32767 - 4.86
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 1000), 12054);
  // Input 4999 lies between (3000, 4) and (5000, 0): 4 - 4 * 1999 / 2000 = 0.002, which rounds to
  // 0.
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 4999), 0);
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 5000), 0);
  EXPECT_EQ(curve<std::int16_t>(levels, kWeightValues, 32767), 0);
  // With strength 10000, the product 5 x 10000 = 50000 is clamped to 32767, so levels 11 and 12
  // are equal. Level 10 is 30000 with value 4.
  const auto high = weightLevels(10000);  // 5 x strength is clamped: the last two levels are both 32767
  EXPECT_EQ(high[11], 32767);
  // Input 31000 gives 4 + 1000 * (0 - 4) / 2767 ≈ 2.554, which rounds to 3.
  EXPECT_EQ(curve<std::int16_t>(high, kWeightValues, 31000), 3);  // 4 - 1.4456
  EXPECT_EQ(curve<std::int16_t>(high, kWeightValues, 32767), 0);
}

// Float curve with 13 knots. Inputs cover exact knots, points between knots, points below the
// first level, the last level and above it, the infinities, NaN and both zeros.
TEST(Lut, FloatCurveFollowsTheKnotsAndPassesThroughOutsideThem) {
  const float s = 100;
  const float levels[13] = {0,         0.15f * s, 0.25f * s, 0.5f * s, s,     1.25f * s, 1.5f * s,
                            1.75f * s, 2 * s,     2.25f * s, 3 * s,    5 * s, 1e30f};
  const float values[13] = {1,         0.97775f,  0.93941f,   0.7788f,     0.36788f,    0.20961f, 0.1054f,
                            0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1e-30f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float in[] = {50.f, 75.f, 0.5f, -0.5f, -1.f, 1e30f, 2e30f, inf, -inf, nan, 0.f, -0.f};
  const int n = static_cast<int>(std::size(in));
  {
    std::vector<float> out(n, 9.f);
    // The whole input array is one row of n samples, so the byte step only has to cover that row.
    ASSERT_EQ(prim::lookupLinear(in, sizeof in, out.data(), sizeof in, Size{n, 1}, levels, values, 13), prim::kOk);
    // 50 is exactly level 3, so the output is exactly its value.
    EXPECT_EQ(out[0], 0.7788f);
    // The expected value is written as v0 + (x - l0) * (v1 - v0) / (l1 - l0) in float. Exact
    // equality holds only while the implementation keeps this order of operations.
    EXPECT_EQ(out[1], 0.7788f + (75.f - 50.f) * (0.36788f - 0.7788f) / (100.f - 50.f));
    EXPECT_NEAR(out[1], 0.57334f, 1e-6f);
    EXPECT_EQ(out[2], 1.f + 0.5f * (0.97775f - 1.f) / (levels[1] - 0.f));
    // Below the first level, the float input is passed through unchanged rather than clamped to
    // the first value.
    EXPECT_EQ(out[3], -0.5f);
    EXPECT_EQ(out[4], -1.f);
    // An input equal to the last level 1e30 passes through. It does not take the last value 1e-30.
    EXPECT_EQ(out[5], 1e30f);
    EXPECT_EQ(out[6], 2e30f);
    EXPECT_EQ(out[7], inf);
    EXPECT_EQ(out[8], -inf);
    // NaN stays NaN.
    EXPECT_TRUE(std::isnan(out[9]));
    EXPECT_EQ(out[10], 1.f);
    EXPECT_EQ(out[11], 1.f);  // -0 is not below the first level 0
  }
}

TEST(Lut, FloatCurveWithRepeatedLevelsTakesTheLaterKnotAndRunsInPlace) {
  const float levels[4] = {0, 1, 1, 2};
  const float values[4] = {0, 10, 20, 30};
  {
    float v[5] = {0.5f, 1.f, 1.5f, 2.f, 0.f};
    ASSERT_EQ(prim::lookupLinear(v, sizeof v, v, sizeof v, Size{5, 1}, levels, values, 4), prim::kOk);
    const float expected[5] = {5.f, 20.f, 25.f, 2.f, 0.f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], expected[i]) << i;
  }
}

// Each refusal must leave v and s as they were. Falling levels, a NaN level or a single knot give
// kBadArg. A null levels or values pointer gives kNullPtr. Zero width gives kSizeErr.
TEST(Lut, BadKnotsAreRefusedWithoutWriting) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float v[2] = {1.f, 2.f};
  const float falling[3] = {0.f, 2.f, 1.f}, withNaN[3] = {0.f, nan, 1.f}, values[3] = {0.f, 1.f, 2.f};
  EXPECT_EQ(prim::lookupLinear(v, 8, v, 8, Size{2, 1}, falling, values, 3), prim::kBadArg);
  EXPECT_EQ(prim::lookupLinear(v, 8, v, 8, Size{2, 1}, withNaN, values, 3), prim::kBadArg);
  EXPECT_EQ(prim::lookupLinear(v, 8, v, 8, Size{2, 1}, values, values, 1), prim::kBadArg);
  EXPECT_EQ(prim::lookupLinear(v, 8, v, 8, Size{2, 1}, nullptr, values, 3), prim::kNullPtr);
  EXPECT_EQ(prim::lookupLinear(v, 8, v, 8, Size{0, 1}, values, values, 3), prim::kSizeErr);
  EXPECT_EQ(v[0], 1.f);
  EXPECT_EQ(v[1], 2.f);
  std::int16_t s[2] = {5, 6};
  const int lv[2] = {3, 1}, vv[2] = {0, 1};
  // The integer form refuses falling levels in the same way as the float form.
  EXPECT_EQ(prim::lookupLinear<std::int16_t>(s, 4, s, 4, Size{2, 1}, lv, vv, 2), prim::kBadArg);
  EXPECT_EQ(prim::lookupLinear<std::int16_t>(s, 4, s, 4, Size{2, 1}, vv, nullptr, 2), prim::kNullPtr);
  EXPECT_EQ(s[0], 5);
  EXPECT_EQ(s[1], 6);
}

}  // namespace

/*
 * Checks thresholdAbove, which lowers samples greater than the level to the level, and
 * thresholdBelow, which raises samples less than the level to it. Types covered are uint8, int16
 * and float, and each table runs inside qvtest::forEveryKernelSet. Samples equal to the level, and
 * NaN, pass through unchanged.
 */
#include "prim/threshold/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/support/prim_kernels.h"

namespace {

template <class T>
struct Case {
  T v, level, above, below;  // thresholdAbove and thresholdBelow of v at level
};

template <class T, std::size_t N>
void expectTable(const Case<T> (&cases)[N]) {
  qvtest::forEveryKernelSet([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << +c.v << " at level " << +c.level);
      // The lambda forwards whatever region arguments expectUnaryResult supplies and appends the
      // level last.
      qvtest::expectUnaryResult(c.v, c.above, [&](auto... a) { return prim::thresholdAbove<T>(a..., c.level); });
      qvtest::expectUnaryResult(c.v, c.below, [&](auto... a) { return prim::thresholdBelow<T>(a..., c.level); });
    }
  });
}

TEST(Threshold, SamplesBeyondTheLevelTakeTheLevelAndTheLevelItselfStays) {
  const Case<std::uint8_t> u8[] = {
      {200, 20, 20, 200}, {20, 20, 20, 20}, {3, 20, 3, 20}, {255, 0, 0, 255}, {0, 255, 0, 255}};
  const Case<std::int16_t> s16[] = {{-5, 0, -5, 0},         {0, 1, 0, 1},           {1, 1, 1, 1},
                                    {-32768, 1, -32768, 1}, {32767, 20, 20, 32767}, {-3, -32768, -32768, -3}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // −0 compares equal to the level 0, so neither call changes it.
  const Case<float> f32[] = {{2.5f, 1.f, 1.f, 2.5f}, {-0.f, 0.f, -0.f, -0.f}};
  expectTable(u8);
  expectTable(s16);
  expectTable(f32);
  // NaN compares false: it passes through both.
  float v[3] = {nan, 5.f, -5.f};
  // sizeof v is 12 bytes, one row of three floats, processed in place.
  ASSERT_EQ(prim::thresholdAbove(v, sizeof v, v, sizeof v, prim::Size{3, 1}, 1.f), prim::kOk);
  ASSERT_EQ(prim::thresholdBelow(v, sizeof v, v, sizeof v, prim::Size{3, 1}, -1.f), prim::kOk);
  EXPECT_TRUE(std::isnan(v[0]));
  EXPECT_EQ(v[1], 1.f);
  // After the two calls v is {NaN, 1, −1}.
  EXPECT_EQ(v[2], -1.f);
}

TEST(Threshold, BadRegionsWriteNothing) {
  std::int16_t d[4] = {7, 7, 7, 7};
  EXPECT_EQ(prim::thresholdAbove<std::int16_t>(nullptr, 8, d, 8, prim::Size{4, 1}, 0), prim::kNullPtr);
  EXPECT_EQ(prim::thresholdBelow<std::int16_t>(d, 8, d, 8, prim::Size{0, 1}, 0), prim::kSizeErr);
  EXPECT_EQ(prim::thresholdBelow<std::int16_t>(d, 8, d, 6, prim::Size{4, 1}, 100), prim::kStepErr);
  for (std::int16_t v : d) EXPECT_EQ(v, 7);
}

}  // namespace

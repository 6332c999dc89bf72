/*
 * Checks minMax on float regions: it skips NaN, reports 0 for both ends when every sample is NaN,
 * and reads only the region, not the plane's margin. Also checks min on int16 regions walked
 * downwards or upwards. Every refused call returns a status without writing its outputs.
 */
#include "prim/stats/min_max.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tests/support/float_plane.h"

namespace {

TEST(MinMax, FindsTheExtremesOfTheRegionOnlyAndSkipsNaN) {
  // The values 0.1x − 0.2y over 13 × 7 run from −1.2 at (0, 6) to 1.2 at (12, 0).
  auto plane = qvtest::makePlane(13, 7, [](int x, int y) { return 0.1f * x - 0.2f * y; });
  plane->roiRow(3)[4] = NAN;
  float lo = 0, hi = 0;
  // The margin holds -777, which must not be seen.
  ASSERT_EQ(prim::minMax(plane->roi, plane->step, {13, 7}, &lo, &hi), prim::kOk);
  EXPECT_FLOAT_EQ(lo, -1.2f);
  EXPECT_FLOAT_EQ(hi, 1.2f);
  // Row 6 with a negative step walks the same rows bottom-up.
  ASSERT_EQ(prim::minMax(plane->roiRow(6), -plane->step, {13, 7}, &lo, &hi), prim::kOk);
  EXPECT_FLOAT_EQ(lo, -1.2f);
}

TEST(MinMax, AllNaNGivesZeroAndBadArgumentsWriteNothing) {
  auto plane = qvtest::makePlane(3, 2, [](int, int) { return NAN; });
  float lo = 5, hi = 5;
  ASSERT_EQ(prim::minMax(plane->roi, plane->step, {3, 2}, &lo, &hi), prim::kOk);
  EXPECT_EQ(lo, 0.f);
  EXPECT_EQ(hi, 0.f);
  lo = hi = 5;
  EXPECT_EQ(prim::minMax(nullptr, plane->step, {3, 2}, &lo, &hi), prim::kNullPtr);
  EXPECT_EQ(prim::minMax(plane->roi, plane->step, {3, 2}, nullptr, &hi), prim::kNullPtr);
  EXPECT_EQ(prim::minMax(plane->roi, plane->step, {0, 2}, &lo, &hi), prim::kSizeErr);
  // A 4-byte step is shorter than a row of 3 floats.
  EXPECT_EQ(prim::minMax(plane->roi, 4, {3, 2}, &lo, &hi), prim::kStepErr);
  EXPECT_EQ(lo, 5.f);
  EXPECT_EQ(hi, 5.f);
}

TEST(MinMax, IntegerMinimumSeesTheRegionOnly) {
  const int w = 29, h = 9, stride = 40;
  auto src = qvtest::randomSamples<std::int16_t>(stride * h, -30000, 30000, 4);
  // Index 2 lies in row 0, left of the region, which starts at column 3.
  src[2] = -32768;  // outside the region
  int lo = 32767;
  for (int y = 0; y < h; ++y)
    for (int x = 3; x < 3 + w; ++x) lo = std::min<int>(lo, src[y * stride + x]);
  std::int16_t m = 0;
  ASSERT_EQ(prim::min(src.data() + 3, stride * 2, prim::Size{w, h}, &m), prim::kOk);
  EXPECT_EQ(m, lo);
  // Starting at the last row with a negative byte step walks the same rows upwards.
  ASSERT_EQ(prim::min(src.data() + 3 + (h - 1) * stride, -stride * 2, prim::Size{w, h}, &m), prim::kOk);
  EXPECT_EQ(m, lo);
  const std::int16_t top = 32767;
  // A single sample at the int16 maximum must come back as the minimum.
  ASSERT_EQ(prim::min(&top, 2, prim::Size{1, 1}, &m), prim::kOk);
  EXPECT_EQ(m, 32767);
}

TEST(MinMax, IntegerMinimumRefusesBadRegionsWithoutWriting) {
  const std::int16_t src[4] = {1, 2, 3, 4};
  std::int16_t m = 7;
  // The cast selects the int16 overload for the null output.
  EXPECT_EQ(prim::min(src, 8, prim::Size{4, 1}, static_cast<std::int16_t*>(nullptr)), prim::kNullPtr);
  EXPECT_EQ(prim::min(src, 4, prim::Size{4, 1}, &m), prim::kStepErr);
  EXPECT_EQ(prim::min(src, 8, prim::Size{0, 1}, &m), prim::kSizeErr);
  EXPECT_EQ(prim::min<std::int16_t>(nullptr, 8, prim::Size{4, 1}, &m), prim::kNullPtr);
  EXPECT_EQ(m, 7);
}

}  // namespace

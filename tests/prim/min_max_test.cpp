/*
 * Tests prim::minMax on float planes built by qvtest::makePlane. It must report the extremes of
 * the region alone, skip NaN, accept a negative step that walks from the last row, report 0 for
 * both extremes when every sample is NaN, and leave the outputs unwritten on refusal.
 */
#include "prim/stats/min_max.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/float_plane.h"

namespace {

TEST(MinMax, FindsTheExtremesOfTheRegionOnlyAndSkipsNaN) {
  // 0.1x - 0.2y over 13x7 peaks at x = 12, y = 0 with 1.2 and bottoms out at x = 0, y = 6 with
  // -1.2. The NaN sample is placed elsewhere.
  auto plane = qvtest::makePlane(13, 7, [](int x, int y) { return 0.1f * x - 0.2f * y; });
  plane->roiRow(3)[4] = NAN;
  float lo = 0, hi = 0;
  // The margin holds -777, which must not be seen.
  ASSERT_EQ(prim::minMax(plane->roi, plane->step, {13, 7}, &lo, &hi), prim::kOk);
  EXPECT_FLOAT_EQ(lo, -1.2f);
  EXPECT_FLOAT_EQ(hi, 1.2f);
  // Starting at row 6 with a negative step covers the same region, so the minimum is the same.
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
  // A step of 4 bytes is shorter than a row of 3 floats, so it is refused with kStepErr.
  EXPECT_EQ(prim::minMax(plane->roi, 4, {3, 2}, &lo, &hi), prim::kStepErr);
  EXPECT_EQ(lo, 5.f);
  EXPECT_EQ(hi, 5.f);
}

}  // namespace

/*
 * Tests blendRamp(n), the weights for an overlap of n pixels. Below 4 the weights step evenly.
 * From 4 up the ramp has a Blackman shape: it starts at 0, its last two weights are 1, and it
 * never decreases.
 */
#include "rkdll/src/tiles/blend_ramp.h"

#include <gtest/gtest.h>

using namespace rk;

namespace {

TEST(BlendRamp, ShortOverlapsMixEvenly) {
  EXPECT_EQ(blendRamp(0), (std::vector<float>{1.0f}));
  EXPECT_EQ(blendRamp(1), (std::vector<float>{0.5f}));
  // The comparison is exact, so the ramp holds the five-digit figures 0.33333 and 0.66667, not 1/3
  // and 2/3 as floats.
  EXPECT_EQ(blendRamp(2), (std::vector<float>{0.33333f, 0.66667f}));
  EXPECT_EQ(blendRamp(3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST(BlendRamp, BlackmanRampRisesFromZeroToOne) {
  EXPECT_EQ(blendRamp(4), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
  const auto five = blendRamp(5);
  EXPECT_EQ(five[0], 0.0f);
  EXPECT_NEAR(five[1], 0.2368f, 1e-4f);
  // The two inner weights of n = 5 sum to 1, so the ramp is symmetric about its middle.
  EXPECT_NEAR(five[2], 0.7632f, 1e-4f);
  EXPECT_EQ(five[3], 1.0f);
  EXPECT_EQ(five[4], 1.0f);
  for (int n : {6, 42, 88, 200}) {
    const auto w = blendRamp(n);
    ASSERT_EQ(static_cast<int>(w.size()), n);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[n - 2], 1.0f);
    EXPECT_EQ(w[n - 1], 1.0f);
    for (int i = 1; i < n; ++i) EXPECT_LE(w[i - 1], w[i]);
  }
}

}  // namespace

/*
 * Checks that estimateNoiseProfile is built from its parts. From a one-level Gaussian pyramid of
 * the plane, profile[0] and profile[3] hold the half-size mean. profile[1] and profile[4] hold the
 * full- and half-size grain-aware noise levels times 1.5, and profile[2] and profile[5] their
 * grain widths. The input plane's margin must stay intact.
 */
#include "qvenhlib/noise/noise_profile.h"

#include <gtest/gtest.h>

#include "qvenhlib/filters/image_pyramid.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

TEST(NoiseProfileTest, TwoLevelsOfTheGaussianPyramid) {
  auto plane = qvtest::noisyPlane(101, 86, 3, 0.02f, qvtest::smoothScene);
  CImagePyramid pyramid;
  ASSERT_EQ(pyramid.build(plane.get(), 1, false), 0);
  double sum = 0;
  GIMG<float>& half = *pyramid.levels[1];
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) sum += half.row(y)[x];
  float full[2], reduced[2];
  ASSERT_EQ(estimateNoiseWithGrain(pyramid.levels[0].get(), full), 1);
  ASSERT_EQ(estimateNoiseWithGrain(pyramid.levels[1].get(), reduced), 1);

  float profile[6] = {-1, -1, -1, -1, -1, -1};
  ASSERT_EQ(estimateNoiseProfile(plane.get(), profile), 1);
  EXPECT_EQ(profile[0], static_cast<float>(sum / (half.width * half.height)));
  EXPECT_EQ(profile[3], profile[0]);
  EXPECT_EQ(profile[1], full[0] * 1.5f);
  EXPECT_EQ(profile[2], full[1]);
  EXPECT_EQ(profile[4], reduced[0] * 1.5f);
  EXPECT_EQ(profile[5], reduced[1]);
  EXPECT_GT(profile[1], 0.0f);
  EXPECT_TRUE(qvtest::marginIntact(*plane));
}

}  // namespace

/*
 * Checks that winBlackman with parameter −0.05 overwrites a vector with a symmetric window equal
 * to 0.475 − 0.5 cos t + 0.025 cos 2t, where t = 2πi/(n−1). It must refuse a length of 2 and a
 * null vector.
 */
#include "prim/window/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Window, BlackmanIsSymmetricWithExactEnds) {
  for (int n : {3, 4, 5, 88, 89}) {
    std::vector<float> v(n, 1.0f);
    ASSERT_EQ(prim::winBlackman(v.data(), n, -0.05f), prim::kOk);
    EXPECT_NEAR(v[0], 0.0f, 1e-7f);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(v[i], v[n - 1 - i]);
      const double t = 2 * M_PI * i / (n - 1);
      EXPECT_NEAR(v[i], 0.475 - 0.5 * std::cos(t) + 0.025 * std::cos(2 * t), 1e-6);
    }
  }
}

TEST(Window, RefusesShortVectors) {
  float v[2] = {1, 1};
  EXPECT_EQ(prim::winBlackman(v, 2, -0.05f), prim::kSizeErr);
  EXPECT_EQ(prim::winBlackman(nullptr, 5, -0.05f), prim::kNullPtr);
  EXPECT_EQ(v[0], 1.0f);
}

}  // namespace

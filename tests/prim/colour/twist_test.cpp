#include "prim/colour/twist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ColorTwist, AppliesTheAffineMatrixInPlace) {
  std::vector<float> a = {1, 2}, b = {3, 4}, c = {5, 6};
  float* const p[3] = {a.data(), b.data(), c.data()};
  const float m[3][4] = {{1, 0, 0, 0.5f}, {0, 2, 0, 0}, {1, 1, 1, -1}};
  ASSERT_EQ(prim::colorTwistP3(p, 8, {2, 1}, m), prim::kOk);
  EXPECT_EQ(a, (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(b, (std::vector<float>{6, 8}));
  EXPECT_EQ(c, (std::vector<float>{8, 11}));
}

}  // namespace

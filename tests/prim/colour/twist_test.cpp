/*
 * Checks colorTwistP3, which rewrites three float planes in place: output plane i is row i of the
 * 3x4 matrix applied to the three input samples, plus that row's fourth entry. One test passes a
 * single byte step for all planes; the other passes one step per plane and checks the row padding.
 */
#include "prim/colour/twist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ColorTwist, AppliesTheAffineMatrixInPlace) {
  std::vector<float> a = {1, 2}, b = {3, 4}, c = {5, 6};
  float* const p[3] = {a.data(), b.data(), c.data()};
  const float m[3][4] = {{1, 0, 0, 0.5f}, {0, 2, 0, 0}, {1, 1, 1, -1}};
  // The step 8 is in bytes, so each row holds two floats. Pixel 0 (1, 3, 5) gives 1 + 0.5, 2 * 3,
  // and 1 + 3 + 5 - 1 = 8. Plane c gets 8 and 11 from the old a and b, not from 1.5 and 6, so
  // every output is computed before any plane is written.
  ASSERT_EQ(prim::colorTwistP3(p, 8, {2, 1}, m), prim::kOk);
  EXPECT_EQ(a, (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(b, (std::vector<float>{6, 8}));
  EXPECT_EQ(c, (std::vector<float>{8, 11}));
}

// Planes of one size need not share a row step; each is read and written with its own, and nothing past a row.
TEST(ColorTwist, EachPlaneKeepsItsOwnStep) {
  const int w = 3, h = 2;
  const std::ptrdiff_t steps[3] = {4 * 4, 6 * 4, 3 * 4};
  std::vector<float> a(4 * h, -1), b(6 * h, -1), c(3 * h, -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[y * 4 + x] = b[y * 6 + x] = c[y * 3 + x] = float(y * w + x);
  float* const p[3] = {a.data(), b.data(), c.data()};
  const float m[3][4] = {{1, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 3, 0}};
  ASSERT_EQ(prim::colorTwistP3(p, steps, {w, h}, m), prim::kOk);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float v = float(y * w + x);
      EXPECT_EQ(a[y * 4 + x], v + 1);
      EXPECT_EQ(b[y * 6 + x], 2 * v);
      EXPECT_EQ(c[y * 3 + x], 3 * v);
    }
    // Plane c's step equals its width, so only a and b have padding that could show a write past
    // the row.
    EXPECT_EQ(a[y * 4 + 3], -1);
    for (int x = w; x < 6; ++x) EXPECT_EQ(b[y * 6 + x], -1);
  }
}

}  // namespace

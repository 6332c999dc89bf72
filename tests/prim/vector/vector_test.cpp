/*
 * Checks the 1-D float operations on interleaved complex pairs and on plain arrays, which write
 * their result into the second array. Also checks the in-place plane operations, which combine a
 * source region into an equally sized destination region, each with its own byte step. minIndex
 * runs along its scalar and its other path, switched by a hook, and both must find the same first
 * smallest sample. Bad pointers, counts or steps return a status.
 */
#include "prim/vector/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "prim/vector/planes.h"
#include "tests/support/random_image.h"

namespace {

TEST(VectorTest, ComplexAndRealOperations) {
  std::vector<float> a = {1, 2, 3, -4}, b = {5, 6, -7, 8};
  // Counts are in complex pairs: (1+2i)(5+6i) = −7+16i and (3−4i)(−7+8i) = 11+52i, both written
  // into b.
  ASSERT_EQ(prim::mulComplex(a.data(), b.data(), 2), prim::kOk);
  EXPECT_EQ(b, (std::vector<float>{1 * 5 - 2 * 6, 1 * 6 + 2 * 5, 3 * -7 - -4 * 8, 3 * 8 + -4 * -7}));
  std::vector<float> m(2);
  // The magnitudes are |3+4i| = 5 and |−5+12i| = 13.
  ASSERT_EQ(prim::magnitude(std::vector<float>{3, 4, -5, 12}.data(), m.data(), 2), prim::kOk);
  EXPECT_EQ(m, (std::vector<float>{5, 13}));
  std::vector<float> c = {1, 2, 3, 4};
  // Each pair of c is scaled by one real: (1,2) × 2 and (3,4) × −1.
  ASSERT_EQ(prim::mulComplexByReal(std::vector<float>{2, -1}.data(), c.data(), 2), prim::kOk);
  EXPECT_EQ(c, (std::vector<float>{2, 4, -3, -4}));
  ASSERT_EQ(prim::mul(std::vector<float>{2, 3, 4, 5}.data(), c.data(), 4), prim::kOk);
  EXPECT_EQ(c, (std::vector<float>{4, 12, -12, -20}));
  ASSERT_EQ(prim::mulC(0.5f, c.data(), 4), prim::kOk);
  EXPECT_EQ(c, (std::vector<float>{2, 6, -6, -10}));
  double s = 0;
  // In float, 1e8 + 1 rounds back to 1e8 because floats near 1e8 are 8 apart, so a float total
  // would end at 1.
  ASSERT_EQ(prim::sum(std::vector<float>{1e8f, 1, -1e8f, 1}.data(), 4, &s), prim::kOk);
  EXPECT_EQ(s, 2.0);  // accumulated in double, in order
}

TEST(VectorTest, BadArgumentsDoNothing) {
  float v[2] = {1, 2};
  double s = 0;
  EXPECT_EQ(prim::mulComplex(nullptr, v, 1), prim::kNullPtr);
  EXPECT_EQ(prim::magnitude(v, nullptr, 1), prim::kNullPtr);
  // A zero count is refused, as is a negative one.
  EXPECT_EQ(prim::mulC(2.0f, v, 0), prim::kSizeErr);
  EXPECT_EQ(prim::sum(v, -1, &s), prim::kSizeErr);
  EXPECT_EQ(v[0], 1.0f);
}

TEST(PlanesTest, BinaryOperationsOnSubRegions) {
  // 3 x 2 regions inside rows of 5 floats; the samples outside must stay.
  std::vector<float> a(10, 2.0f), b(10, 9.0f);
  // 20 bytes is one row of 5 floats; the region uses the first 3.
  const std::ptrdiff_t step = 5 * sizeof(float);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b[y * 5 + x] = static_cast<float>(1 + x + y);
  // This computes b += a over the region: b[0] = 1 + 2, b[7] (row 1, column 2) = 4 + 2, and b[3]
  // lies outside.
  ASSERT_EQ(prim::addInPlace(a.data(), step, b.data(), step, prim::Size{3, 2}), prim::kOk);
  EXPECT_EQ(b[0], 3.0f);
  EXPECT_EQ(b[7], 6.0f);
  EXPECT_EQ(b[3], 9.0f);
  // This computes b *= a, then b /= a with the destination divided by the source, so b[7] goes 6 →
  // 12 → 6.
  ASSERT_EQ(prim::mulInPlace(a.data(), step, b.data(), step, prim::Size{3, 2}), prim::kOk);
  EXPECT_EQ(b[7], 12.0f);
  ASSERT_EQ(prim::divInPlace(a.data(), step, b.data(), step, prim::Size{3, 2}), prim::kOk);
  EXPECT_EQ(b[7], 6.0f);
  EXPECT_EQ(b[9], 9.0f);
  // A negative step walks upwards.
  ASSERT_EQ(prim::addInPlace(a.data() + 5, -step, b.data() + 5, -step, prim::Size{3, 2}), prim::kOk);
  EXPECT_EQ(b[0], 5.0f);
  // An 8-byte source step is shorter than 3 floats.
  EXPECT_EQ(prim::addInPlace(a.data(), 2 * sizeof(float), b.data(), step, prim::Size{3, 2}), prim::kStepErr);
}

TEST(PlanesTest, MinIndexFindsTheFirstSmallestSampleAlongBothPaths) {
  const std::ptrdiff_t step = 7 * sizeof(float);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> samples;  // 6 x 3 region in rows of 7
    float value;
    int x, y;
  };
  auto fill = [](float v) { return std::vector<float>(21, v); };
  std::vector<Case> cases;
  {
    auto s = fill(5);
    // Ties resolve to the first sample in row-major order, so row 1 beats row 2.
    s[1 * 7 + 4] = 1;
    s[2 * 7 + 0] = 1;
    s[0 * 7 + 6] = -9;  // outside the region
    cases.push_back({s, 1, 4, 1});
  }
  {
    // The NaN samples are passed over in favour of the one number.
    auto s = fill(nan);
    s[2 * 7 + 5] = 3;
    cases.push_back({s, 3, 5, 2});
  }
  // All-infinite and all-equal maps both give the first position.
  cases.push_back({fill(inf), inf, 0, 0});
  cases.push_back({fill(2), 2, 0, 0});
  {
    auto s = fill(1e20f);
    s[2 * 7 + 2] = -inf;
    cases.push_back({s, -inf, 2, 2});
  }
  for (bool scalar : {true, false}) {
    prim::hooks::useScalarMinIndex(scalar);
    for (const auto& c : cases) {
      float v;
      int x, y;
      ASSERT_EQ(prim::minIndex(c.samples.data(), step, prim::Size{6, 3}, &v, &x, &y), prim::kOk);
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
    float v;
    int x, y;
    const auto all = fill(nan);
    ASSERT_EQ(prim::minIndex(all.data(), step, prim::Size{6, 3}, &v, &x, &y), prim::kOk);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(x + y, 0);
  }
  // Random maps with many ties: both paths agree.
  qvtest::Rng rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<float> s(21);
    // Small integer values make many ties, which exercise the first-position rule on both paths.
    for (auto& f : s) f = static_cast<float>(rng.uniformInt(0, 4));
    float v[2];
    int x[2], y[2];
    for (int path = 0; path < 2; ++path) {
      prim::hooks::useScalarMinIndex(path == 0);
      EXPECT_EQ(prim::minIndex(s.data(), step, prim::Size{6, 3}, &v[path], &x[path], &y[path]), prim::kOk);
    }
    ASSERT_EQ(v[0], v[1]);
    ASSERT_EQ(x[0], x[1]);
    ASSERT_EQ(y[0], y[1]);
  }
  // Leaves the hook on the non-scalar path for later tests.
  prim::hooks::useScalarMinIndex(false);
}

}  // namespace

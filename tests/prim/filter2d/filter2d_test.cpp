#include "prim/filter2d/filter2d.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/random_image.h"

namespace {

TEST(Filter2d, Gauss3x3ReadsItsFrameAndMatchesTheWeights) {
  // A 6 x 4 region at (1, 1) of an 9 x 7 buffer: the frame around the region is read, the rest is not.
  const int stride = 9;
  std::vector<float> src = qvtest::randomSamples<float>(stride * 7, 0.0, 1.0, 5);
  std::vector<float> dst(src.size(), -1.f);
  const prim::Size region{6, 4};
  ASSERT_EQ(prim::filterGauss3x3(src.data() + stride + 1, stride * 4, dst.data() + stride + 1, stride * 4, region),
            prim::kOk);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < stride; ++x) {
      const bool inside = y >= 1 && y <= 4 && x >= 1 && x <= 6;
      if (!inside) {
        EXPECT_EQ(dst[y * stride + x], -1.f);
        continue;
      }
      double s = 0;
      const double k[3] = {1, 2, 1};
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += k[i + 1] * k[j + 1] * src[(y + j) * stride + x + i];
      EXPECT_NEAR(dst[y * stride + x], s / 16, 1e-6);
    }
}

TEST(Filter2d, Gauss3x3KeepsAConstantAndRefusesBadRegions) {
  qvtest::Rng rng(3);
  for (int i = 0; i < 100; ++i) {
    const float level = static_cast<float>(rng.uniform());
    std::vector<float> src(25, level), dst(25, 0.f);
    ASSERT_EQ(prim::filterGauss3x3(src.data() + 6, 20, dst.data() + 6, 20, prim::Size{3, 3}), prim::kOk);
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 3; ++x) ASSERT_EQ(dst[y * 5 + x], level);
  }
  std::vector<float> src(25, 0.3f), dst(25, 0.f);
  EXPECT_EQ(prim::filterGauss3x3(nullptr, 20, dst.data(), 20, prim::Size{3, 3}), prim::kNullPtr);
  EXPECT_EQ(prim::filterGauss3x3(src.data(), 20, dst.data(), 20, prim::Size{3, 0}), prim::kSizeErr);
  EXPECT_EQ(prim::filterGauss3x3(src.data(), 8, dst.data(), 20, prim::Size{3, 3}), prim::kStepErr);
}

}  // namespace

#include "prim/resize/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/float_plane.h"

namespace {

using prim::Size;
using qvtest::makePlane;

// Independent double-precision reference: Keys' cubic kernel written out, taps clamped to the edge.
double keys(double t) {
  t = std::fabs(t);
  if (t <= 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

std::vector<double> resizeReference(GIMG<float>& src, Size dst, double fx, double fy) {
  const int w = src.roiWidth, h = src.roiHeight;
  std::vector<double> out(static_cast<std::size_t>(dst.width) * dst.height);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) {
      const double px = (x + 0.5) / fx - 0.5, py = (y + 0.5) / fy - 0.5;
      const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py));
      double sum = 0;
      for (int j = by - 1; j <= by + 2; ++j)
        for (int i = bx - 1; i <= bx + 2; ++i) {
          const int ci = std::clamp(i, 0, w - 1), cj = std::clamp(j, 0, h - 1);
          sum += keys(px - i) * keys(py - j) * src.roiRow(cj)[ci];
        }
      out[static_cast<std::size_t>(y) * dst.width + x] = sum;
    }
  return out;
}

struct ScaleCase {
  int srcW, srcH, dstW, dstH;
  double fx, fy;
};

class ResizeCubicTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ResizeCubicTest, MatchesTheDoubleReferenceAndStaysInsideTheRegion) {
  const ScaleCase c = GetParam();
  auto src = qvtest::randomPlane(c.srcW, c.srcH, 11);
  auto dst = makePlane(c.dstW, c.dstH, [](int, int) { return 0.f; });
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {c.srcW, c.srcH}, dst->roi, dst->step, {c.dstW, c.dstH}, c.fx,
                              c.fy),
            prim::kOk);
  const auto ref = resizeReference(*src, {c.dstW, c.dstH}, c.fx, c.fy);
  for (int y = 0; y < c.dstH; ++y)
    for (int x = 0; x < c.dstW; ++x)
      ASSERT_NEAR(dst->roiRow(y)[x], ref[static_cast<std::size_t>(y) * c.dstW + x], 2e-6) << x << "," << y;
  EXPECT_TRUE(qvtest::marginIntact(*dst));
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizeCubicTest,
                         ::testing::Values(ScaleCase{37, 23, 19, 12, 0.5, 0.5}, ScaleCase{19, 12, 38, 24, 2.0, 2.0},
                                           ScaleCase{20, 9, 31, 5, 1.55, 0.6}, ScaleCase{1, 1, 3, 2, 3.0, 2.0},
                                           ScaleCase{9, 1, 4, 1, 0.45, 1.0}, ScaleCase{40, 40, 6, 5, 0.13, 0.12},
                                           // A destination larger than source times factor: edge taps clamp.
                                           ScaleCase{8, 8, 20, 20, 2.0, 2.0}));

TEST(ResizeCubic, FactorOneCopiesExactly) {
  auto src = qvtest::randomPlane(17, 13, 3);
  auto dst = makePlane(17, 13, [](int, int) { return 0.f; });
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {17, 13}, dst->roi, dst->step, {17, 13}, 1.0, 1.0), prim::kOk);
  EXPECT_EQ(qvtest::regionSamples(*src), qvtest::regionSamples(*dst));
}

TEST(ResizeCubic, ReproducesALinearRampAwayFromTheBorder) {
  auto src = makePlane(32, 32, [](int x, int y) { return 0.01f * x + 0.02f * y; });
  auto dst = makePlane(64, 64, [](int, int) { return 0.f; });
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {32, 32}, dst->roi, dst->step, {64, 64}, 2.0, 2.0), prim::kOk);
  for (int y = 4; y < 60; ++y)
    for (int x = 4; x < 60; ++x)
      EXPECT_NEAR(dst->roiRow(y)[x], 0.01 * ((x + 0.5) / 2 - 0.5) + 0.02 * ((y + 0.5) / 2 - 0.5), 1e-5);
}

TEST(ResizeCubic, BottomUpRowsResizeTheFlippedImage) {
  auto src = qvtest::randomPlane(21, 15, 5);
  auto up = makePlane(11, 8, [](int, int) { return 0.f; });
  // Both regions walked from their last row upwards: the image is flipped on the way in and on the way out.
  ASSERT_EQ(prim::resizeCubic(src->roiRow(14), -src->step, {21, 15}, up->roiRow(7), -up->step, {11, 8}, 0.5, 0.5),
            prim::kOk);
  auto flipped = makePlane(21, 15, [&](int x, int y) { return src->roiRow(14 - y)[x]; });
  const auto ref = resizeReference(*flipped, {11, 8}, 0.5, 0.5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_NEAR(up->roiRow(7 - y)[x], ref[static_cast<std::size_t>(y) * 11 + x], 2e-6);
  EXPECT_TRUE(qvtest::marginIntact(*up));
}

TEST(ResizeCubic, RefusesBadArgumentsWithoutWriting) {
  auto src = qvtest::randomPlane(8, 8, 1);
  auto dst = makePlane(4, 4, [](int, int) { return 5.f; });
  const auto before = qvtest::regionSamples(*dst);
  struct Bad {
    const float* src;
    std::ptrdiff_t srcStep;
    Size srcSize;
    float* dst;
    Size dstSize;
    double fx;
    prim::Status expected;
  };
  const Bad cases[] = {
      {nullptr, src->step, {8, 8}, dst->roi, {4, 4}, 0.5, prim::kNullPtr},
      {src->roi, src->step, {8, 8}, nullptr, {4, 4}, 0.5, prim::kNullPtr},
      {src->roi, src->step, {0, 8}, dst->roi, {4, 4}, 0.5, prim::kSizeErr},
      {src->roi, src->step, {8, 8}, dst->roi, {4, -1}, 0.5, prim::kSizeErr},
      {src->roi, 4, {8, 8}, dst->roi, {4, 4}, 0.5, prim::kStepErr},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, 0.0, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, -1.0, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, NAN, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, INFINITY, prim::kBadArg},
  };
  for (const Bad& b : cases)
    EXPECT_EQ(prim::resizeCubic(b.src, b.srcStep, b.srcSize, b.dst, dst->step, b.dstSize, b.fx, 0.5), b.expected);
  prim::hooks::failAllocations(1);
  EXPECT_EQ(prim::resizeCubic(src->roi, src->step, {8, 8}, dst->roi, dst->step, {4, 4}, 0.5, 0.5), prim::kMemErr);
  prim::hooks::failAllocations(3);
  EXPECT_EQ(prim::resizeCubic(src->roi, src->step, {8, 8}, dst->roi, dst->step, {4, 4}, 0.5, 0.5), prim::kMemErr);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(qvtest::regionSamples(*dst), before);
}

TEST(ResizeCubic, KernelWeightsSumToOneAtEveryFraction) {
  for (double f = 0; f < 1; f += 0.0625)
    EXPECT_NEAR(prim::cubicWeight(1 + f) + prim::cubicWeight(f) + prim::cubicWeight(1 - f) + prim::cubicWeight(2 - f),
                1.0, 1e-15);
}

}  // namespace

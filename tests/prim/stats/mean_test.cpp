/*
 * Checks mean, which averages each channel of an interleaved region given by a pointer, a byte
 * step (a negative step walks upwards) and a size. Also checks meanAboveBelow, which averages the
 * deviations on each side of a pivot. Results are compared exactly with integer totals, including
 * 16-bit regions whose totals exceed 32 bits. Refused calls must leave the outputs alone.
 */
#include "prim/stats/mean.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(Mean, ChannelMeansAreExactSumsOverTheRegion) {
  // A 5 x 3 region of three-channel pixels inside rows of 7 pixels (the padding holds 255).
  const int stride = 7 * 3;
  // The buffer holds four rows of 7 three-channel pixels. The region starts at row 1, pixel 1, so
  // 255 padding lies above it, left of it and right of it.
  std::vector<std::uint8_t> img(stride * 4, 255);
  qvtest::Rng rng(42);
  double sums[3] = {0, 0, 0};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = rng.uniformInt(0, 200);
        img[(y + 1) * stride + (x + 1) * 3 + c] = static_cast<std::uint8_t>(v);
        sums[c] += v;
      }
  double means[3] = {};
  ASSERT_EQ(prim::mean(img.data() + stride + 3, stride, Size{5, 3}, 3, means), prim::kOk);
  // The sums are integers of at most 15 × 200 and are exact in double, so exact equality holds.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(means[c], sums[c] / 15.0);

  // Bottom-up rows give the same.
  double flipped[3] = {};
  // Starting at row 3 with a negative step visits rows 3, 2 and 1, which is the same region.
  ASSERT_EQ(prim::mean(img.data() + 3 * stride + 3, -stride, Size{5, 3}, 3, flipped), prim::kOk);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(flipped[c], means[c]);
}

TEST(Mean, RefusedRegionsLeaveTheMeansAlone) {
  const std::uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  double m[3] = {-1, -1, -1};
  EXPECT_EQ(prim::mean<std::uint8_t>(nullptr, 6, Size{2, 1}, 3, m), prim::kNullPtr);
  EXPECT_EQ(prim::mean(px, 6, Size{0, 1}, 3, m), prim::kSizeErr);
  // A 5-byte step cannot hold 2 pixels of 3 one-byte channels.
  EXPECT_EQ(prim::mean(px, 5, Size{2, 1}, 3, m), prim::kStepErr);
  // Two channels are refused, while 1 and 3 are accepted in this file.
  EXPECT_EQ(prim::mean(px, 6, Size{2, 1}, 2, m), prim::kChannelErr);
  EXPECT_EQ(m[0], -1);
  // The same six bytes read as one channel average to (1 + … + 6) / 6 = 3.5.
  ASSERT_EQ(prim::mean(px, 6, Size{6, 1}, 1, m), prim::kOk);
  EXPECT_EQ(m[0], 3.5);
}

TEST(Mean, AboveAndBelowMeasureEachSideOfThePivot) {
  const std::uint8_t px[2][3] = {{128, 138, 0}, {255, 100, 128}};
  double up = -1, down = -1;
  // With pivot 128, the above side adds 138 − 128 and 255 − 128, giving 10 + 127. The below side
  // adds 128 − 0 and 128 − 100, giving 128 + 28. Pixels equal to the pivot add nothing, and both
  // sums are divided by all 6 pixels.
  ASSERT_EQ(prim::meanAboveBelow(&px[0][0], 3, Size{3, 2}, 128, &up, &down), prim::kOk);
  EXPECT_EQ(up, (10.0 + 127.0) / 6);
  EXPECT_EQ(down, (128.0 + 28.0) / 6);
  EXPECT_EQ(prim::meanAboveBelow(&px[0][0], 2, Size{3, 2}, 128, &up, &down), prim::kStepErr);
}

TEST(Mean, Signed16BitSumsKeepTheirSignAndStayExact) {
  const int w = 29, h = 9, stride = 40;
  const auto src = qvtest::randomSamples<std::int16_t>(stride * h, -32768, 20000, 4);
  long long sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 3; x < 3 + w; ++x) sum += src[y * stride + x];
  // The generator's range leans negative; this guards the premise that the sum is negative.
  ASSERT_LT(sum, 0);
  double m = 0;
  ASSERT_EQ(prim::mean(src.data() + 3, stride * 2, Size{w, h}, 1, &m), prim::kOk);
  EXPECT_EQ(m, static_cast<double>(sum) / (w * h));

  // 2,250,000 samples of −32768 total −73,728,000,000, which is beyond the 32-bit range.
  const std::vector<std::int16_t> lowest(1500 * 1500, -32768);
  ASSERT_EQ(prim::mean(lowest.data(), 1500 * 2, Size{1500, 1500}, 1, &m), prim::kOk);
  EXPECT_EQ(m, -32768.0);
}

}  // namespace

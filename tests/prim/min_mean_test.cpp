/*
 * Tests prim::min and prim::mean on 16-bit regions against a naive loop. It covers a sub-view
 * whose row step is wider than its width, sums too large for 32 bits that must still give an exact
 * mean, and refusals that leave the outputs unwritten.
 */
#include "prim/stats/min_mean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(MinMean, SubViewMatchesNaiveMinimumAndExactMean) {
  // The region is 29 columns wide, starting at column 3 of 40-sample rows, so the byte step is 80.
  const int w = 29, h = 9, stride = 40;
  auto src = qvtest::randomSamples<std::int16_t>(stride * h, -30000, 30000, 4);
  src[2] = -32768;  // outside the region: must not be seen
  long long sum = 0;
  int lo = 32767;
  for (int y = 0; y < h; ++y)
    for (int x = 3; x < 3 + w; ++x) {
      sum += src[y * stride + x];
      lo = std::min<int>(lo, src[y * stride + x]);
    }
  std::int16_t m = 0;
  double mean = 0;
  ASSERT_EQ(prim::min(src.data() + 3, stride * 2, Size{w, h}, &m), prim::kOk);
  ASSERT_EQ(prim::mean(src.data() + 3, stride * 2, Size{w, h}, &mean), prim::kOk);
  EXPECT_EQ(m, lo);
  // The mean must equal the exact 64-bit sum divided by the sample count.
  EXPECT_EQ(mean, static_cast<double>(sum) / (w * h));
}

TEST(MinMean, ExtremeValuesSumExactly) {
  // 2,250,000 samples (1500 x 1500) at -32768 sum to about -7.4e10, well past the 32-bit range.
  // The mean must still come out as exactly -32768.
  std::vector<std::int16_t> big(3000 * 3000 / 4, -32768);
  double mean = 0;
  ASSERT_EQ(prim::mean(big.data(), 1500 * 2, Size{1500, 1500}, &mean), prim::kOk);
  EXPECT_EQ(mean, -32768.0);
  big.back() = 32767;
  std::int16_t m = 0;
  // A 1x1 region at the last sample, whose value was just raised to 32767.
  ASSERT_EQ(prim::min(big.data() + big.size() - 1, 2, Size{1, 1}, &m), prim::kOk);
  EXPECT_EQ(m, 32767);
}

TEST(MinMean, RefuseBadRegionsWithoutWriting) {
  const std::int16_t src[4] = {1, 2, 3, 4};
  std::int16_t m = 7;
  double mean = 7;
  // A null output pointer gives kNullPtr. A step of 4 bytes for a 4-sample row gives kStepErr.
  // Zero width gives kSizeErr. A null source gives kNullPtr.
  EXPECT_EQ(prim::min(src, 8, Size{4, 1}, static_cast<std::int16_t*>(nullptr)), prim::kNullPtr);
  EXPECT_EQ(prim::min(src, 4, Size{4, 1}, &m), prim::kStepErr);
  EXPECT_EQ(prim::mean(src, 8, Size{0, 1}, &mean), prim::kSizeErr);
  EXPECT_EQ(prim::mean<std::int16_t>(nullptr, 8, Size{4, 1}, &mean), prim::kNullPtr);
  EXPECT_EQ(m, 7);
  EXPECT_EQ(mean, 7);
}

}  // namespace

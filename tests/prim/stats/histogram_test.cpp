/*
 * Checks that histogramRange counts the samples of a strided 2-D region into the bins between
 * consecutive levels, with bin k taking levels[k] <= v < levels[k+1], and that it overwrites every
 * bin. Row steps are given in bytes and region sizes in samples. Refused arguments and failed
 * allocations must return a status and leave the counts untouched.
 */
#include "prim/stats/histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

TEST(Histogram, CountsHalfOpenBinsAndSkipsSamplesOutsideTheLevels) {
  const std::int16_t src[10] = {-32768, -1, 0, 1, 5, 6, 32766, 32767, 10, 0};
  // Four levels make three half-open bins: [0,1), [1,6) and [6,32767).
  const int levels[4] = {0, 1, 6, 32767};
  // Starting the counts at -1 shows that each bin is overwritten, not added to.
  std::int64_t hist[3] = {-1, -1, -1};
  // The step of 20 bytes is one row of 10 int16 samples.
  ASSERT_EQ(prim::histogramRange(src, 20, Size{10, 1}, hist, levels, 4), prim::kOk);
  EXPECT_EQ(hist[0], 2);  // the two zeros
  EXPECT_EQ(hist[1], 2);  // 1 and 5
  EXPECT_EQ(hist[2], 3);  // 6, 10 and 32766; 32767 lies at the last level, the negatives below the first
}

TEST(Histogram, SubViewOfRandomSamplesMatchesNaiveBinning) {
  const int w = 37, h = 11, stride = 48;
  const auto src = qvtest::randomSamples<std::int16_t>(stride * h, -2000, 30000, 3);
  std::vector<int> levels{-40000, -7, 0};
  // After -7 and 0 the levels run 7, 21, 42 … up to 7 × 4005 = 28035, and 40000 follows. With
  // -40000 at the bottom, every generated sample falls into some bin, so the naive count misses
  // none.
  for (int k = 1; k < 90; ++k) levels.push_back(levels.back() + 7 * k);
  levels.push_back(40000);
  const int n = static_cast<int>(levels.size());
  std::vector<std::int64_t> hist(n - 1), expected(n - 1, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 5; x < 5 + w; ++x) {
      const int v = src[y * stride + x];
      for (int k = 0; k + 1 < n; ++k)
        if (levels[k] <= v && v < levels[k + 1]) ++expected[k];
    }
  // Starting 5 samples in skips the left margin. The step is 2 × stride bytes because each sample
  // takes 2 bytes.
  ASSERT_EQ(prim::histogramRange(src.data() + 5, stride * 2, Size{w, h}, hist.data(), levels.data(), n), prim::kOk);
  EXPECT_EQ(hist, expected);
}

TEST(Histogram, RefusesLevelsThatDoNotRiseAndBadRegions) {
  const std::uint8_t src[4] = {1, 2, 3, 4};
  std::int64_t hist[3] = {7, 7, 7};
  const int flat[3] = {0, 5, 5};
  const int ok[3] = {0, 2, 9};
  // The levels {0, 5, 5} do not strictly rise.
  EXPECT_EQ(prim::histogramRange(src, 4, Size{4, 1}, hist, flat, 3), prim::kBadArg);
  // A single level gives no bin at all.
  EXPECT_EQ(prim::histogramRange(src, 4, Size{4, 1}, hist, ok, 1), prim::kBadArg);
  EXPECT_EQ(prim::histogramRange(src, 4, Size{4, 1}, nullptr, ok, 3), prim::kNullPtr);
  EXPECT_EQ(prim::histogramRange(src, 4, Size{4, 1}, hist, nullptr, 3), prim::kNullPtr);
  // A 2-byte step is shorter than the 4-byte row.
  EXPECT_EQ(prim::histogramRange(src, 2, Size{4, 1}, hist, ok, 3), prim::kStepErr);
  EXPECT_EQ(prim::histogramRange<std::uint8_t>(nullptr, 4, Size{4, 1}, hist, ok, 3), prim::kNullPtr);
  // Each refused call must leave every count at 7.
  for (auto c : hist) EXPECT_EQ(c, 7);
}

TEST(Histogram, BinTableShortageIsReportedAndLeavesTheCountsAlone) {
  const std::int16_t src[4] = {1, 2, 3, 4};
  const int levels[3] = {0, 2, 9};
  for (int nth : {1, 2}) {
    std::int64_t hist[2] = {7, 7};
    // Failure injection is switched on only around this one call and switched off with 0 before
    // the checks run.
    prim::hooks::failAllocations(nth);
    const prim::Status s = prim::histogramRange(src, 8, Size{4, 1}, hist, levels, 3);
    prim::hooks::failAllocations(0);
    EXPECT_EQ(s, prim::kMemErr) << nth;
    EXPECT_EQ(hist[0], 7);
    EXPECT_EQ(hist[1], 7);
  }
}

}  // namespace

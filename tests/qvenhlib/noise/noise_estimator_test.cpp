/*
 * Checks CNoiseEstimator against Reference, a naive integer account of the same steps. The plane
 * is quantised to int16 luma and smoothed with a cross median, and absolute residuals are median
 * filtered again. Samples whose smoothed level lies between a dark and a bright cut fill a
 * histogram, and the level is read at a quantile of it. The block search takes the smallest mean
 * difference between residuals two samples apart over 16 × 16 blocks. Other cases cover the
 * defaults, invalid mask sizes, reuse and release of the three work images, guard and allocation
 * failures, and the grain-width mapping.
 */
#include "qvenhlib/noise/noise_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"
#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

using Plane = GIMG<float>;

// Clamps to the int16 range, e.g. 40000 → 32767 and -40000 → -32768.
int sat16(long v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int>(v));
}

// An independent, naive account of the estimates on plain integer arrays.
struct Reference {
  int w, h;
  std::vector<int> q;  // quantised luma

  // Each sample is scaled by 32767 and saturated to int16, so the whole account runs on integers.
  explicit Reference(const Plane& p) : w(p.width), h(p.height), q(static_cast<std::size_t>(w) * h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) q[y * w + x] = prim::saturate<std::int16_t>(p.row(y)[x] * 32767.0f);
  }
  int minimum() const { return *std::min_element(q.begin(), q.end()); }
  static double mean(const std::vector<int>& v) {
    double s = 0;
    for (int x : v) s += x;
    return s / static_cast<double>(v.size());
  }
  // Cross median of radius r on the inside 2 samples away from every edge; the frame keeps `frame`'s values.
  std::vector<int> median(const std::vector<int>& src, const std::vector<int>& frame, int r) const {
    std::vector<int> out = frame;
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x) {
        std::vector<int> v{src[y * w + x]};
        for (int d = 1; d <= r; ++d) {
          v.push_back(src[y * w + x - d]);
          v.push_back(src[y * w + x + d]);
          v.push_back(src[(y - d) * w + x]);
          v.push_back(src[(y + d) * w + x]);
        }
        std::sort(v.begin(), v.end());
        out[y * w + x] = v[v.size() / 2];
      }
    return out;
  }

  float estimate(int maskSize, float quantile, float dark, float bright, float* meanLevel) const {
    const int m = minimum();
    // maskSize 3 gives a radius-1 cross; any other value gives radius 2.
    const std::vector<int> smoothed = median(q, q, maskSize == 3 ? 1 : 2);
    *meanLevel = static_cast<float>(mean(smoothed) / 32767.0);
    std::vector<int> res(q.size());
    // The difference is saturated before the absolute value because |-32768| = 32768 would leave
    // int16; the outer sat16 clamps that back to 32767.
    for (std::size_t i = 0; i < q.size(); ++i) res[i] = sat16(std::labs(sat16(smoothed[i] - q[i])));
    // The frame here is q, so the border of work holds luma values rather than residuals, and
    // these take part in the mean and the histogram.
    const std::vector<int> work = median(res, q, 2);
    // cap is twice the mean of work, at most 32767. It fixes the bin width below.
    const float cap = std::min(32767.0f, 2.0f * static_cast<float>(mean(work)));
    const float mf = static_cast<float>(m);
    // t1 lies darkFraction of the way from the minimum to the mean level; e.g. minimum 1000, mean
    // 10000 and dark 0.1 give 1900. t2 is brightFactor times the mean level in int16 units.
    const int t1 = static_cast<int>(std::trunc(mf + (*meanLevel * 32767.0f - mf) * dark));
    const int t2 = static_cast<int>(std::trunc(bright * 32767.0f * *meanLevel));
    // Bin width: cap / 110, truncated and at least 1; a cap of 32767 gives 297.
    const int z = std::max(1, static_cast<int>(cap / 110.0f));
    std::vector<long> bins(111, 0);
    for (std::size_t i = 0; i < q.size(); ++i) {
      int v = sat16(work[i] + 1);
      if (smoothed[i] < t1 || smoothed[i] > t2) v = 0;
      if (v == 0) ++bins[0];
      // Values 1 to 32766 go to bins 1 to 109, e.g. with z = 10 a value 25 lands in bin 3.
      // Negative values and 32767 fall in no bin, and bin 0 is never read.
      if (v >= 1 && v < 32767) ++bins[std::min(109, (v - 1) / z + 1)];
    }
    long kept = 0;
    for (int k = 1; k <= 109; ++k) kept += bins[k];
    // The first bin whose running count strictly exceeds kept × quantile gives the level: the bin
    // centre, scaled back to plane units and by 1.54. E.g. z = 10 and the count passing t in bin 3
    // give (20 + 5) / 32767 × 1.54.
    const float t = static_cast<float>(kept) * quantile;
    long run = 0;
    for (int k = 1; k <= 109; ++k) {
      run += bins[k];
      if (static_cast<double>(run) > t) return (static_cast<float>((k - 1) * z) + 0.5f * z) / 32767.0f * 1.54f;
    }
    // Reached when no bin passes t, for instance when kept is 0 and t is 0.
    return (32766.0f + 0.5f * z) / 32767.0f * 1.54f;
  }

  float byBlocks(float* meanLevel) const {
    const std::vector<int> smoothed = median(q, q, 2);
    std::vector<int> res(q.size());
    // Unlike estimate, the block search keeps the sign of the residual.
    for (std::size_t i = 0; i < q.size(); ++i) res[i] = sat16(smoothed[i] - q[i]);
    const double l = mean(smoothed);
    *meanLevel = static_cast<float>(l / 32767.0);
    // Block corners must have a smoothed level between lo and hi. lo is max(0.2 l, 327.67) but
    // never above l, and hi is 1.5 l but at most 29490.3. For l = 10000 this gives 2000 and 15000.
    const double lo = std::min(l, std::max(0.2 * l, 327.67)), hi = std::min(1.5 * l, 29490.3);
    double best = 1e30;
    // Blocks start 4 samples in, step by 2 and stop 32 short of the far edges. The size check sits
    // in the loop condition, so planes under 37 in either direction give no block.
    for (int y = 4; h >= 37 && w >= 37 && y < h - 32; y += 2)
      for (int x = 4; x < w - 32; x += 2) {
        if (smoothed[y * w + x] < lo || smoothed[y * w + x] > hi) continue;
        long sum = 0;
        for (int j = 0; j < 16; ++j)
          for (int i = 0; i < 16; ++i)
            sum += std::labs(sat16(res[(y + 2 + j) * w + x + 2 + i] - res[(y + j) * w + x + i]));
        best = std::min(best, static_cast<double>(sum) / 256.0);
      }
    // With no qualifying block, best stays 1e30 and the result is 1e-5. A flat plane has zero
    // residuals and gives 0.
    return static_cast<float>(best < 1e20 ? best * 1.09 / 32767.0 : 1e-5);
  }
};

// A smooth gradient with Gaussian noise of `sigma` (plane units), in a plane whose rows are padded.
void fillNoisy(Plane& p, double sigma, std::uint64_t seed, double base = 0.25, double slope = 0.3) {
  // The noise adds sigma times a standard normal draw to a gradient that rises by slope along the
  // diagonal from base.
  qvtest::Gaussian noise(seed);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.row(y)[x] = static_cast<float>(base + slope * (x + y) / (p.width + p.height) + sigma * noise.next());
}

void fillFlat(Plane& p, float value) {
  for (int y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, value);
}

std::vector<float> snapshot(const Plane& p) {
  std::vector<float> v;
  for (int y = 0; y < p.height; ++y) v.insert(v.end(), p.row(y), p.row(y) + p.width);
  return v;
}

TEST(NoiseEstimator, ConstructedWithTheDocumentedSettings) {
  const CNoiseEstimator e;
  EXPECT_EQ(e.work, nullptr);
  EXPECT_EQ(e.residual, nullptr);
  EXPECT_EQ(e.smoothed, nullptr);
  EXPECT_EQ(e.maskSize, 5);
  EXPECT_EQ(e.quantile, 0.5f);
  EXPECT_EQ(e.darkFraction, 0.1f);
  EXPECT_EQ(e.brightFactor, 1.0f);
}

// The 5×5, 4×9 and 1×1 planes leave no inside for the medians. The last case uses noise large
// enough to saturate int16.
TEST(NoiseEstimator, EstimateMatchesNaiveAccountAndLeavesThePlaneUnchanged) {
  struct Case {
    int w, h, maskSize;
    double sigma, base;
    float quantile, dark, bright;
  } cases[] = {
      {64, 48, 5, 0.01, 0.25, 0.5f, 0.1f, 1.0f}, {64, 48, 3, 0.01, 0.25, 0.5f, 0.1f, 1.0f},
      {41, 37, 5, 0.002, 0.4, 0.5f, 0.1f, 1.0f}, {33, 29, 5, 0.05, 0.3, 0.8f, 0.3f, 1.2f},
      {5, 5, 5, 0.02, 0.5, 0.5f, 0.1f, 1.0f},    {4, 9, 3, 0.02, 0.5, 0.5f, 0.1f, 1.0f},
      {1, 1, 5, 0.0, 0.5, 0.5f, 0.1f, 1.0f},     {90, 20, 5, 0.6, 0.6, 0.5f, 0.1f, 1.0f},  // saturating samples
  };
  std::uint64_t seed = 10;
  for (const auto& c : cases) {
    Plane p(c.w, c.h);
    fillNoisy(p, c.sigma, ++seed, c.base);
    const auto before = snapshot(p);
    CNoiseEstimator e;
    e.maskSize = c.maskSize;
    e.quantile = c.quantile;
    e.darkFraction = c.dark;
    e.brightFactor = c.bright;
    const float level = e.estimate(p);
    const Reference ref(p);
    float meanLevel = 0;
    // Exact equality: the estimator must reproduce the integer account bit for bit, including its
    // histogram quantile.
    EXPECT_EQ(level, ref.estimate(c.maskSize, c.quantile, c.dark, c.bright, &meanLevel)) << c.w << "x" << c.h;
    EXPECT_EQ(e.noiseLevel, level);
    EXPECT_EQ(e.meanLevel, meanLevel);
    EXPECT_EQ(e.minLevel, static_cast<float>(ref.minimum()) / 32767.0f);
    EXPECT_EQ(snapshot(p), before);
  }
}

// An invalid mask size returns -1 before any work image is made and leaves the results at zero.
TEST(NoiseEstimator, MaskSizeOtherThan3Or5ReturnsMinusOneAndChangesNothing) {
  Plane p(20, 20);
  fillNoisy(p, 0.01, 3);
  const auto before = snapshot(p);
  for (int mask : {4, 0, 7, -5}) {
    CNoiseEstimator e;
    e.maskSize = mask;
    EXPECT_EQ(e.estimate(p), -1.0f);
    EXPECT_EQ(e.work, nullptr);
    EXPECT_EQ(e.noiseLevel, 0.0f);
    EXPECT_EQ(e.meanLevel, 0.0f);
    EXPECT_EQ(e.maskSize, mask);
  }
  EXPECT_EQ(snapshot(p), before);
}

TEST(NoiseEstimator, NothingKeptGivesTheTopBinLevel) {
  // A flat bright plane: cap reaches 32767, so the bin width is 297; a bright cut of 0 excludes every sample.
  Plane p(8, 8);
  // Residuals are zero inside, but the 48 border samples of the work image hold about 30000, so
  // its mean is about 22500 and the cap clamps to 32767.
  fillFlat(p, 30000.0f / 32767.0f);
  CNoiseEstimator e;
  // A bright cut of 0 puts every smoothed sample above t2, so every v is 0, kept is 0 and the top
  // value is returned.
  e.brightFactor = 0.0f;
  EXPECT_EQ(e.estimate(p), (32766.0f + 0.5f * 297.0f) / 32767.0f * 1.54f);
}

TEST(NoiseEstimator, UniformPlaneGivesItsOwnLevelAsSignalLevel) {
  Plane p(30, 20);
  fillFlat(p, 0.4f);
  CNoiseEstimator e;
  e.estimate(p);
  const int q = prim::saturate<std::int16_t>(0.4f * 32767.0f);
  // The mean level is divided in double and the minimum in float, as in Reference.
  EXPECT_EQ(e.meanLevel, static_cast<float>(q / 32767.0));
  EXPECT_EQ(e.minLevel, static_cast<float>(q) / 32767.0f);
}

TEST(NoiseEstimator, LevelRisesInProportionWithTheNoise) {
  float previous = 0;
  float atFirst = 0;
  for (double sigma : {0.004, 0.008, 0.016, 0.032}) {
    Plane p(256, 256);
    fillNoisy(p, sigma, 77);
    CNoiseEstimator e;
    const float level = e.estimate(p);
    // Each doubling of sigma must raise the level by more than 1.6×, and level / sigma must stay
    // within 25% of its first value.
    EXPECT_GT(level, previous * 1.6f) << sigma;
    if (atFirst == 0) atFirst = level / static_cast<float>(sigma);
    EXPECT_NEAR(level / static_cast<float>(sigma), atFirst, 0.25 * atFirst) << sigma;
    previous = level;
  }
}

TEST(NoiseEstimator, WorkImagesAreKeptForTheSameSizeAndRemadeForAnother) {
  CNoiseEstimator e;
  e.prepareWork(40, 30);
  ASSERT_NE(e.work, nullptr);
  const auto* w = e.work.get();
  const auto* r = e.residual.get();
  const auto* s = e.smoothed.get();
  // The same size keeps all three images at the same addresses; a different width remakes all
  // three.
  e.prepareWork(40, 30);
  EXPECT_EQ(e.work.get(), w);
  EXPECT_EQ(e.residual.get(), r);
  EXPECT_EQ(e.smoothed.get(), s);
  e.prepareWork(41, 30);
  for (const auto* img : {e.work.get(), e.residual.get(), e.smoothed.get()}) {
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 41);
    EXPECT_EQ(img->height, 30);
  }
  e.release();
  EXPECT_EQ(e.work, nullptr);
  EXPECT_EQ(e.residual, nullptr);
  EXPECT_EQ(e.smoothed, nullptr);
  e.release();  // releasing twice is harmless
}

TEST(NoiseEstimator, ReleaseReportsAnOverwrittenGuardAfterFreeingAll) {
  CNoiseEstimator e;
  e.prepareWork(10, 10);
  // Row 10 of a 10-row image is past its last row, where the guard begins.
  e.residual->row(10)[0] = 0;  // first guard element
  try {
    // release frees all three images before it throws 103 for the damaged guard.
    e.release();
    FAIL() << "no guard failure";
  } catch (int code) {
    EXPECT_EQ(code, 103);
  }
  EXPECT_EQ(e.work, nullptr);
  EXPECT_EQ(e.residual, nullptr);
  EXPECT_EQ(e.smoothed, nullptr);
}

TEST(NoiseEstimator, FailedAllocationLeavesNoPartialWorkSet) {
  CNoiseEstimator e;
  e.prepareWork(10, 10);
  // The second new image's aligned and fallback allocations both fail.
  prim::hooks::failAllocations(2, 2);
  try {
    e.prepareWork(20, 10);
    FAIL() << "no allocation failure";
  } catch (int code) {
    EXPECT_EQ(code, 102);
  }
  prim::hooks::failAllocations(0);
  EXPECT_EQ(e.work, nullptr);
  EXPECT_EQ(e.residual, nullptr);
  EXPECT_EQ(e.smoothed, nullptr);
  Plane p(20, 10);
  fillNoisy(p, 0.01, 5);
  // After a failed allocation the estimator works again and makes its images afresh.
  EXPECT_GT(e.estimate(p), 0.0f);
}

TEST(NoiseEstimator, EstimateWithGrainReportsMask5LevelAndTheRatioWidth) {
  Plane p(96, 80);
  fillNoisy(p, 0.02, 9);
  CNoiseEstimator a, b, c;
  a.maskSize = 3;
  const float e3 = a.estimate(p);
  const float e5 = b.estimate(p);
  float out[2] = {-7, -7};
  c.maskSize = 3;
  // Returns 1, runs with mask 3 and then 5, and leaves maskSize at 5. out[0] is the mask-5 level;
  // out[1] maps the ratio of the two levels to a grain width.
  EXPECT_EQ(c.estimateWithGrain(p, out), 1);
  EXPECT_EQ(c.maskSize, 5);
  EXPECT_EQ(out[0], e5);
  EXPECT_EQ(out[1], grainWidthForRatio(e3 / (e5 + 1e-8f)));
}

TEST(NoiseEstimator, GrainWidthIsZeroAboveAndOneAndAHalfBelowTheTable) {
  const auto& t = grainRatioTable;
  EXPECT_EQ(t.count, 12);
  // Ratios at or above the upper bound, and NaN, map to 0. Ratios at or below the lower bound map
  // to 1.5.
  for (float r : {0.88207f, 1.0f, 5.0f, NAN}) EXPECT_EQ(grainWidthForRatio(r), 0.0f) << r;
  for (float r : {0.25625f, 0.1f, 0.0f, -1.0f}) EXPECT_EQ(grainWidthForRatio(r), 1.5f) << r;
  EXPECT_EQ(grainWidthForRatio(t.breakpoints[0]), 0.0f);
  EXPECT_EQ(grainWidthForRatio(t.breakpoints[11]), 1.5f);
  // Every breakpoint but the last carries its own width, and the mapping never falls as the ratio falls.
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(grainWidthForRatio(t.breakpoints[i]), t.widths[i], 1e-6f) << i;
  float previous = 0.0f;
  // Sweeping the ratio down from 0.9 to 0.24 in steps of 1e-4, the width must never fall and never
  // rise by more than 0.01 per step.
  for (float r = 0.9f; r > 0.24f; r -= 1e-4f) {
    const float g = grainWidthForRatio(r);
    EXPECT_GE(g, previous) << r;
    EXPECT_LE(g - previous, 0.01f) << r;  // continuous: no jumps
    previous = g;
  }
}

TEST(NoiseEstimator, BlockSearchMatchesNaiveAccount) {
  for (auto [w, h, sigma] : {std::tuple{48, 40, 0.01}, {37, 37, 0.03}, {70, 45, 0.002}}) {
    Plane p(w, h);
    fillNoisy(p, sigma, 21);
    const auto before = snapshot(p);
    CNoiseEstimator e;
    const float level = e.estimateByBlocks(p);
    float meanLevel = 0;
    EXPECT_EQ(level, Reference(p).byBlocks(&meanLevel)) << w << "x" << h;
    EXPECT_EQ(e.meanLevel, meanLevel);
    EXPECT_EQ(e.noiseLevel, level);
    EXPECT_GT(level, 0.0f);
    EXPECT_EQ(snapshot(p), before);
  }
}

TEST(NoiseEstimator, BlockSearchWithoutQualifyingBlockGives1eMinus5) {
  struct Case {
    int w, h;
    float value;
  } cases[] = {{36, 100, 0.3f}, {100, 36, 0.3f}, {60, 60, 31000.0f / 32767.0f}};  // too small; too bright
  for (const auto& c : cases) {
    Plane p(c.w, c.h);
    fillFlat(p, c.value);
    CNoiseEstimator e;
    EXPECT_EQ(e.estimateByBlocks(p), 1e-5f) << c.w << "x" << c.h;
  }
  Plane flat(60, 60);
  fillFlat(flat, 0.3f);
  CNoiseEstimator e;
  // A flat plane at a level inside the bounds has qualifying blocks with zero residual difference,
  // so 0 is returned, not 1e-5.
  EXPECT_EQ(e.estimateByBlocks(flat), 0.0f);
}

}  // namespace

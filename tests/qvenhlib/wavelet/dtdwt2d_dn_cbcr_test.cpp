/*
 * Exercises the chroma denoiser, which transforms Cb and Cr and scales their detail coefficients
 * by gains derived from a luma plane taken before and after luma denoising. alloc fixes the plane
 * size and level count and must succeed before denoiseC. denoiseC returns 4 for missing or
 * mismatched planes and 0 otherwise, and errors from alloc or from allocation surface as thrown
 * int codes. The synthetic planes share a vertical edge at x = 64: lumaClean steps from 0.3 to 0.7
 * there and chromaClean from -0.1 to 0.1, so the edge tests can measure both the remaining noise
 * and the edge height. The last tests demand bit-identical output across thread counts and across
 * whatever freshly allocated memory held.
 */
#include "qvenhlib/wavelet/dtdwt2d_dn_cbcr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "foundation/errors.h"
#include "tests/support/float_plane.h"
#include "tests/support/threads.h"

using namespace rk; using namespace qvenh;

namespace {

using qvtest::makePlane;
using qvtest::noisyPlane;
using Plane = std::unique_ptr<GIMG<float>>;

Plane constantPlane(int w, int h, float v) {
  return makePlane(w, h, [v](int, int) { return v; });
}

// Luma edge of height 0.4 at x = 64 plus a rise of 0.001 per row, e.g. (70, 10) gives 0.71.
float lumaClean(int x, int y) {
  return (x < 64 ? 0.3f : 0.7f) + 0.001f * y;
}
// Chroma step of 0.2 at x = 64, the height edgeStats expects to survive denoising.
float chromaClean(int x, int) {
  return x < 64 ? -0.1f : 0.1f;
}

TEST(ChromaWavelet, GainLookupFollowsTheTableRows) {
  float g[6];
  struct Case {
    float value;
    int row;
  } rowCases[] = {{0.1f, 0}, {0.05f, 0}, {-3.f, 0}, {NAN, 0}, {1.99f, 19}, {5.f, 19}};
  for (const auto& c : rowCases) {
    EXPECT_EQ(CDTDWT2dDnCbCrImpl::dtcwtGainLookup(c.value, g), 1);
    for (int l = 0; l < 6; ++l) EXPECT_EQ(g[l], dtcwtLevelGain[c.row][l]) << c.value << " level " << l;
  }
  // Inputs between rows interpolate: 0.35 lands halfway between rows 2 and 3, and 1.95 halfway
  // between rows 18 and 19.
  CDTDWT2dDnCbCrImpl::dtcwtGainLookup(0.35f, g);
  EXPECT_NEAR(g[0], 0.8994f, 1e-4f);
  for (int l = 0; l < 6; ++l) EXPECT_NEAR(g[l], 0.5f * (dtcwtLevelGain[2][l] + dtcwtLevelGain[3][l]), 1e-5f);
  CDTDWT2dDnCbCrImpl::dtcwtGainLookup(1.95f, g);
  EXPECT_NEAR(g[1], 0.5f * (dtcwtLevelGain[18][1] + dtcwtLevelGain[19][1]), 1e-5f);
}

TEST(ChromaWavelet, AllocKeepsTransformsForTheSameShapeOnly) {
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(96, 80, 3), 0);
  const CDTDWT2d* first = dn.cbDwt.get();
  // Same width, height and level count keep the existing cbDwt object, as the unchanged pointer
  // shows.
  ASSERT_EQ(dn.alloc(96, 80, 3), 0);
  EXPECT_EQ(dn.cbDwt.get(), first);
  // A new level count rebuilds the transform, now with 4 levels.
  ASSERT_EQ(dn.alloc(96, 80, 4), 0);
  EXPECT_EQ(dn.levels, 4);
  EXPECT_EQ(dn.cbDwt->levels, 4);
  // Eight levels is out of range: alloc throws 5 and leaves the object unallocated with width 0,
  // so the following denoiseC refuses with 4.
  try {
    dn.alloc(96, 80, 8);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 5);
  }
  EXPECT_EQ(dn.width, 0);
  auto p = constantPlane(96, 80, 0.f);
  EXPECT_EQ(dn.denoiseC(p.get(), p.get(), p.get(), p.get(), 0, 0, 0.5f, 0, 0.5f), 4);
}

TEST(ChromaWavelet, PlanesOfAnotherSizeAreRefusedUntouched) {
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(96, 80, 4), 0);
  // narrow is one column short, so it fails the size check whichever slot it fills.
  auto luma = constantPlane(96, 80, 0.5f), narrow = constantPlane(95, 80, 0.5f);
  auto cb = noisyPlane(96, 80, 1, 0.05f, chromaClean), cr = noisyPlane(96, 80, 2, 0.05f, chromaClean);
  const auto cbBefore = qvtest::regionSamples(*cb);
  EXPECT_EQ(dn.denoiseC(narrow.get(), luma.get(), cb.get(), cr.get(), 0.1f, 0.1f, 0.5f, 0.01f, 0.5f), 4);
  EXPECT_EQ(dn.denoiseC(luma.get(), luma.get(), cb.get(), narrow.get(), 0.1f, 0.1f, 0.5f, 0.01f, 0.5f), 4);
  // A null second luma plane is refused the same way, and none of the three refusals may write to
  // cb.
  EXPECT_EQ(dn.denoiseC(luma.get(), nullptr, cb.get(), cr.get(), 0.1f, 0.1f, 0.5f, 0.01f, 0.5f), 4);
  EXPECT_EQ(qvtest::regionSamples(*cb), cbBefore);
}

TEST(ChromaWavelet, PlaneBelowHalfThePaddedSizeIsLeftUntouched) {
  // 6 levels pad 50 x 40 to 128 x 128; the transform cannot take a plane under 64 pixels.
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(50, 40, 6), 0);
  auto luma = noisyPlane(50, 40, 3, 0.05f, lumaClean), flat = constantPlane(50, 40, 0.5f);
  auto cb = noisyPlane(50, 40, 4, 0.05f, chromaClean), cr = noisyPlane(50, 40, 5, 0.05f, chromaClean);
  const auto cbBefore = qvtest::regionSamples(*cb), crBefore = qvtest::regionSamples(*cr);
  // Returns 0, the success code, even though neither chroma plane is changed.
  EXPECT_EQ(dn.denoiseC(luma.get(), flat.get(), cb.get(), cr.get(), 0.f, 0.f, 0.5f, 0.f, 0.5f), 0);
  EXPECT_EQ(qvtest::regionSamples(*cb), cbBefore);
  EXPECT_EQ(qvtest::regionSamples(*cr), crBefore);
}

TEST(ChromaWavelet, FlatLumaWithZeroThresholdsKeepsFlatChroma) {
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(128, 96, 6), 0);
  // The luma had detail before luma denoising and none after.
  auto before = noisyPlane(128, 96, 15, 0.05f, lumaClean), luma = constantPlane(128, 96, 0.5f);
  auto cb = constantPlane(128, 96, 0.12f), cr = constantPlane(128, 96, -0.2f);
  // Zero thresholds and a luma that lost all its detail must still return constant chroma to
  // within 1e-5 of its level: whatever the detail gains become, a plane without detail keeps its
  // value.
  ASSERT_EQ(dn.denoiseC(before.get(), luma.get(), cb.get(), cr.get(), 0.f, 0.f, 0.5f, 0.f, 0.5f), 0);
  for (float v : qvtest::regionSamples(*cb)) ASSERT_NEAR(v, 0.12f, 1e-5f);
  for (float v : qvtest::regionSamples(*cr)) ASSERT_NEAR(v, -0.2f, 1e-5f);
}

TEST(ChromaWavelet, FlatLumaRemovesFinestChromaDetail) {
  // A checkerboard lives in the finest level alone; with no luma detail to follow its gain there is 0.
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(128, 96, 6), 0);
  auto before = noisyPlane(128, 96, 16, 0.05f, lumaClean), luma = constantPlane(128, 96, 0.5f);
  // Alternates -0.05 and +0.05 from each pixel to the next in both directions.
  auto cb = makePlane(128, 96, [](int x, int y) { return (x + y) % 2 ? 0.05f : -0.05f; });
  auto cr = constantPlane(128, 96, 0.f);
  ASSERT_EQ(dn.denoiseC(before.get(), luma.get(), cb.get(), cr.get(), 0.f, 0.f, 0.5f, 0.f, 0.5f), 0);
  // The whole checkerboard must be gone, leaving every cb sample within 1e-3 of 0.
  for (float v : qvtest::regionSamples(*cb)) ASSERT_NEAR(v, 0.f, 1e-3f);
}

TEST(ChromaWavelet, UnchangedLumaPassesChromaNearlyUnchanged) {
  // Identical luma planes give a luma ratio just below 1, so every coefficient keeps about its value.
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(128, 96, 6), 0);
  auto luma = noisyPlane(128, 96, 6, 0.05f, lumaClean);
  auto cb = noisyPlane(128, 96, 7, 0.05f, chromaClean), cr = noisyPlane(128, 96, 8, 0.05f, chromaClean);
  const auto cbBefore = qvtest::regionSamples(*cb);
  // Even with the first two numeric parameters at 100, each cb sample must stay within 1e-4 of its
  // input.
  ASSERT_EQ(dn.denoiseC(luma.get(), luma.get(), cb.get(), cr.get(), 100.f, 100.f, 0.5f, 0.f, 0.5f), 0);
  const auto cbAfter = qvtest::regionSamples(*cb);
  for (std::size_t i = 0; i < cbAfter.size(); ++i) ASSERT_NEAR(cbAfter[i], cbBefore[i], 1e-4f) << i;
}

struct EdgeStats {
  double flatNoise;  // RMS deviation from the clean chroma away from the edge
  double step;       // mean right minus mean left, next to the edge
};

// flatNoise covers x in 13..51 and 77..115, more than 12 columns from the edge and from either
// side; the step compares the mean of columns 58..61 with that of 66..69, which for clean chroma
// is 0.1 - (-0.1) = 0.2.
EdgeStats edgeStats(GIMG<float>& p) {
  double sq = 0, left = 0, right = 0;
  int n = 0, nl = 0, nr = 0;
  for (int y = 0; y < p.roiHeight; ++y)
    for (int x = 0; x < p.roiWidth; ++x) {
      const float v = p.roiRow(y)[x];
      if (std::abs(x - 64) > 12 && x > 12 && x < 116) sq += std::pow(v - chromaClean(x, y), 2.0), ++n;
      if (x >= 58 && x < 62) left += v, ++nl;
      if (x >= 66 && x < 70) right += v, ++nr;
    }
  return {std::sqrt(sq / n), right / nr - left / nl};
}

TEST(ChromaWavelet, ChromaNoiseDropsWhileTheChromaEdgeStays) {
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(128, 96, 6), 0);
  auto noisyLuma = noisyPlane(128, 96, 9, 0.02f, lumaClean);
  auto denoisedLuma = makePlane(128, 96, lumaClean);
  auto cb = noisyPlane(128, 96, 10, 0.03f, chromaClean), cr = noisyPlane(128, 96, 11, 0.03f, chromaClean);
  const EdgeStats before[2] = {edgeStats(*cb), edgeStats(*cr)};
  // Between the two luma planes only the 0.02 noise is removed; the luma edge at x = 64 is present
  // in both.
  ASSERT_EQ(dn.denoiseC(noisyLuma.get(), denoisedLuma.get(), cb.get(), cr.get(), 0.15f, 0.15f, 0.5f, 1e-3f, 0.5f), 0);
  const EdgeStats after[2] = {edgeStats(*cb), edgeStats(*cr)};
  for (int p = 0; p < 2; ++p) {
    // Away from the edge the RMS noise must fall below a quarter of its start, while the step
    // stays within 0.02 of the clean 0.2.
    EXPECT_LT(after[p].flatNoise, 0.25 * before[p].flatNoise) << p;
    EXPECT_NEAR(after[p].step, 0.2, 0.02) << p;
  }
}

TEST(ChromaWavelet, OneAndEightThreadsGiveIdenticalOutput) {
  const auto run = [] {
    CDTDWT2dDnCbCrImpl dn;
    EXPECT_EQ(dn.alloc(128, 96, 6), 0);
    auto noisyLuma = noisyPlane(128, 96, 12, 0.02f, lumaClean), luma = makePlane(128, 96, lumaClean);
    auto cb = noisyPlane(128, 96, 13, 0.03f, chromaClean), cr = noisyPlane(128, 96, 14, 0.03f, chromaClean);
    EXPECT_EQ(dn.denoiseC(noisyLuma.get(), luma.get(), cb.get(), cr.get(), 0.1f, 0.07f, 0.5f, 1e-3f, 0.4f), 0);
    auto out = qvtest::regionSamples(*cb);
    const auto crSamples = qvtest::regionSamples(*cr);
    out.insert(out.end(), crSamples.begin(), crSamples.end());
    return out;
  };
  // The sample vectors are compared exactly, so splitting work across threads must not change a
  // single bit of Cb or Cr.
  EXPECT_EQ(qvtest::withThreads(1, run), qvtest::withThreads(8, run));
}

TEST(ChromaWavelet, OutputDoesNotDependOnWhatNewMemoryHeld) {
  std::vector<float> results[2];
  for (int run = 0; run < 2; ++run) {
    // New allocations are filled with all-zero bytes in the first run and all-one bytes in the
    // second; equal results show that no output depends on memory read before it is written.
    prim::hooks::fillNewBlocks(run == 0 ? 0x00 : 0xff);
    CDTDWT2dDnCbCrImpl dn;
    ASSERT_EQ(dn.alloc(100, 70, 5), 0);
    auto noisyLuma = noisyPlane(100, 70, 17, 0.02f, lumaClean), luma = makePlane(100, 70, lumaClean);
    auto cb = noisyPlane(100, 70, 18, 0.03f, chromaClean), cr = noisyPlane(100, 70, 19, 0.03f, chromaClean);
    ASSERT_EQ(dn.denoiseC(noisyLuma.get(), luma.get(), cb.get(), cr.get(), 0.1f, 0.07f, 0.5f, 1e-3f, 0.4f), 0);
    results[run] = qvtest::regionSamples(*cb);
  }
  prim::hooks::fillNewBlocks(-1);
  EXPECT_EQ(results[0], results[1]);
}

TEST(ChromaWavelet, AllocationFailureInsideTheParallelLoadReachesTheCaller) {
  CDTDWT2dDnCbCrImpl dn;
  ASSERT_EQ(dn.alloc(64, 64, 2), 0);
  auto luma = constantPlane(64, 64, 0.5f), cb = constantPlane(64, 64, 0.1f), cr = constantPlane(64, 64, 0.1f);
  // The filter banks' work bands are made on first use, inside the load-and-forward jobs.
  prim::hooks::failAllocations(1, 1000);
  int code = 0;
  try {
    // The failure reaches this caller as a thrown int rather than a return code, although it
    // arises inside a parallel job.
    dn.denoiseC(luma.get(), luma.get(), cb.get(), cr.get(), 0.1f, 0.1f, 0.5f, 0.f, 0.5f);
  } catch (int c) {
    code = c;
  }
  prim::hooks::failAllocations(0);
  EXPECT_EQ(code, rk::kErrImageAlloc);
  // cb keeps exactly 0.1, so nothing was written back before the failure.
  for (float v : qvtest::regionSamples(*cb)) ASSERT_EQ(v, 0.1f);
  // With allocations working again the same object denoises normally, so the failure left it
  // usable.
  EXPECT_EQ(dn.denoiseC(luma.get(), luma.get(), cb.get(), cr.get(), 0.1f, 0.1f, 0.5f, 0.f, 0.5f), 0);
}

}  // namespace

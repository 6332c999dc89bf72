/*
 * Tests the plane denoiser that shrinks a plane's wavelet coefficients under guidance from a
 * second plane of the same size. Each test builds noisy copies of one scene, a disc of radius 30
 * raised by 0.3 over a gentle horizontal ramp, from a fixed seed, so equal seeds give equal planes
 * to compare against. denoise returns 4 before alloc or on a size mismatch, and returns 0 while
 * leaving the plane untouched when padding makes the transform more than twice the plane.
 */
#include "qvenhlib/wavelet/dtdwt2d_dn_cr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/float_plane.h"
#include "tests/support/threads.h"

using namespace qvenh;

namespace {

using qvtest::makePlane;

// Disc of radius 30 centred at (60, 50): the centre gives 0.3 + 0.3 + 0.12 = 0.72, while (0, 0)
// gives 0.3.
float scene(int x, int y) {
  const float disc = (x - 60) * (x - 60) + (y - 50) * (y - 50) < 900 ? 0.3f : 0.f;
  return 0.3f + disc + 0.002f * x;
}

std::unique_ptr<GIMG<float>> noisyScene(std::uint64_t seed, float sigma) {
  return qvtest::noisyPlane(128, 100, seed, sigma, scene);
}

double rmsFromScene(GIMG<float>& p) {
  double sq = 0;
  for (int y = 0; y < p.roiHeight; ++y)
    for (int x = 0; x < p.roiWidth; ++x) sq += std::pow(p.roiRow(y)[x] - scene(x, y), 2.0);
  return std::sqrt(sq / (double(p.roiWidth) * p.roiHeight));
}

TEST(LumaWavelet, PlaneGuidedByItselfComesBackNearlyUnchanged) {
  // Guide equal to the plane and no guide threshold: every gain is just below 1. A zero threshold saturates the
  // ramp at 1 instead. Either way only transform precision remains.
  for (const float threshold : {0.05f, 0.f}) {
    CDTDWT2dDnCRImpl dn;
    ASSERT_EQ(dn.alloc(128, 100, 6), 0);
    // All three planes share seed 1, so original is an unfiltered copy of plane to compare
    // against.
    auto plane = noisyScene(1, 0.05f), guide = noisyScene(1, 0.05f), original = noisyScene(1, 0.05f);
    ASSERT_EQ(dn.denoise(plane.get(), guide.get(), 0.f, threshold, 0.5f), 0);
    EXPECT_LT(qvtest::maxAbsDiff(*plane, *original), 1e-5f) << threshold;
  }
}

TEST(LumaWavelet, ShrinkageReducesNoiseOnASyntheticPlane) {
  CDTDWT2dDnCRImpl dn;
  ASSERT_EQ(dn.alloc(128, 100, 6), 0);
  auto plane = noisyScene(2, 0.04f), guide = noisyScene(2, 0.04f);
  const double before = rmsFromScene(*plane);
  ASSERT_EQ(dn.denoise(plane.get(), guide.get(), 0.12f, 0.12f, 0.5f), 0);
  // Denoising must cut the RMS error against the clean scene below 60 percent of its starting
  // value.
  EXPECT_LT(rmsFromScene(*plane), 0.6 * before) << before;
}

TEST(LumaWavelet, RefusesOtherSizesAndLeavesSmallPlanesAlone) {
  CDTDWT2dDnCRImpl dn;
  auto plane = noisyScene(3, 0.05f), original = noisyScene(3, 0.05f);
  // No alloc has happened yet, so the call is refused.
  EXPECT_EQ(dn.denoise(plane.get(), plane.get(), 0.f, 0.1f, 0.5f), 4);
  ASSERT_EQ(dn.alloc(129, 100, 6), 0);
  // Allocated for 129 columns, so a 128-column plane is refused.
  EXPECT_EQ(dn.denoise(plane.get(), plane.get(), 0.f, 0.1f, 0.5f), 4);
  ASSERT_EQ(dn.alloc(128, 100, 6), 0);
  auto narrowGuide = makePlane(127, 100, scene);
  EXPECT_EQ(dn.denoise(plane.get(), narrowGuide.get(), 0.f, 0.1f, 0.5f), 4);
  EXPECT_EQ(qvtest::maxAbsDiff(*plane, *original), 0.f);
  // 128 x 100 with 7 levels is padded to 256 x 256, more than twice the plane.
  ASSERT_EQ(dn.alloc(128, 100, 7), 0);
  // Returns 0 although the plane is left exactly as it was, as the bitwise check below requires.
  EXPECT_EQ(dn.denoise(plane.get(), plane.get(), 0.f, 0.1f, 0.5f), 0);
  EXPECT_EQ(qvtest::maxAbsDiff(*plane, *original), 0.f);
}

TEST(LumaWavelet, OneAndEightThreadsGiveIdenticalOutput) {
  const auto run = [] {
    CDTDWT2dDnCRImpl dn;
    EXPECT_EQ(dn.alloc(128, 100, 6), 0);
    auto plane = noisyScene(4, 0.04f), guide = makePlane(128, 100, scene);
    EXPECT_EQ(dn.denoise(plane.get(), guide.get(), 0.01f, 0.1f, 0.7f), 0);
    return qvtest::regionSamples(*plane);
  };
  // The two runs are compared element by element, so the thread count must not change any bit.
  EXPECT_EQ(qvtest::withThreads(1, run), qvtest::withThreads(8, run));
}

}  // namespace

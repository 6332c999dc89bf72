/*
 * Tests deconvLR, an iterative deconvolution run with a state that deconvLRInit builds. The init
 * call takes two kernels, their common odd length, a largest size and a threshold at or below
 * which a blurred value gives a ratio of 1. The tests check that constant and below-threshold
 * input come back unchanged and that zero iterations copy. They also check that in-place runs
 * match out-of-place ones and that fixed-length tap loops equal the general ones. Bad arguments
 * and allocation failure must be refused and leave the state null.
 */
#include "prim/deconv/deconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;

// This is a binomial kernel summing to 1. Shorter kernels take its centre taps.
const float kBinomial[5] = {1.f / 16, 4.f / 16, 6.f / 16, 4.f / 16, 1.f / 16};

// The state size is the region grown by k - 1 each way. For example, 13 x 9 with k = 5 gives 17 x
// 13. With k = 3 the kernel pointer skips (5 - 3) / 2 = 1 tap.
prim::DeconvLRStatePtr makeState(Size roi, float threshold, int k = 5) {
  prim::DeconvLRStatePtr st;
  EXPECT_EQ(prim::deconvLRInit(kBinomial + (5 - k) / 2, kBinomial + (5 - k) / 2, k,
                               Size{roi.width + k - 1, roi.height + k - 1}, threshold, &st),
            prim::kOk);
  return st;
}

TEST(DeconvLR, ConstantPlaneStaysConstant) {
  const Size roi{13, 9};
  std::vector<float> src(13 * 9, 0.37f), dst(13 * 9, 0.f);
  auto st = makeState(roi, 1e-4f);
  // Blurring a constant with a kernel that sums to 1 gives the same constant, so every ratio is 1
  // and each iteration keeps 0.37.
  ASSERT_EQ(prim::deconvLR(src.data(), 13 * 4, dst.data(), 13 * 4, roi, 10, st.get()), prim::kOk);
  for (float v : dst) EXPECT_NEAR(v, 0.37f, 1e-6f);
}

TEST(DeconvLR, NoDivisionAtOrBelowThresholdLeavesTheEstimate) {
  // Every blurred value is at or below the threshold, so every ratio is 1 and the estimate only picks up the
  // kernel's sum (1 up to rounding) each iteration.
  const Size roi{11, 7};
  // The samples lie in 0..0.5, so none is above the 0.5 threshold.
  std::vector<float> src = qvtest::randomSamples<float>(11 * 7, 0.0, 0.5, 9), dst(11 * 7, -1.f);
  auto st = makeState(roi, 0.5f);
  ASSERT_EQ(prim::deconvLR(src.data(), 11 * 4, dst.data(), 11 * 4, roi, 5, st.get()), prim::kOk);
  for (std::size_t i = 0; i < src.size(); ++i) EXPECT_NEAR(dst[i], src[i], 1e-6f);
}

TEST(DeconvLR, ZeroIterationsCopiesAndInPlaceWorks) {
  const Size roi{10, 6};
  std::vector<float> src = qvtest::randomSamples<float>(12 * 6, 0.1, 1.0, 4);
  std::vector<float> dst(12 * 6, 0.f);
  auto st = makeState(roi, 1e-4f);
  // Rows hold 12 floats but the region is 10 wide, so only the region is compared.
  ASSERT_EQ(prim::deconvLR(src.data(), 12 * 4, dst.data(), 12 * 4, roi, 0, st.get()), prim::kOk);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst[y * 12 + x], src[y * 12 + x]);
  ASSERT_EQ(prim::deconvLR(src.data(), 12 * 4, dst.data(), 12 * 4, roi, 3, st.get()), prim::kOk);
  // The in-place run must give exactly the same values as the out-of-place run on the same input.
  ASSERT_EQ(prim::deconvLR(src.data(), 12 * 4, src.data(), 12 * 4, roi, 3, st.get()), prim::kOk);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst[y * 12 + x], src[y * 12 + x]);
}

TEST(DeconvLR, SmallerRegionsThanTheStateRunAndLargerOnesAreRefused) {
  auto st = makeState(Size{8, 8}, 1e-4f, 3);
  std::vector<float> src(9 * 9, 0.5f), dst(9 * 9, 0.f);
  // Steps are 36 bytes, or 9 floats. The state for 8 x 8 with k = 3 accepts 3 x 2, refuses the
  // wider 9 x 8, and refuses a negative iteration count and a null state.
  EXPECT_EQ(prim::deconvLR(src.data(), 36, dst.data(), 36, Size{3, 2}, 2, st.get()), prim::kOk);
  EXPECT_EQ(prim::deconvLR(src.data(), 36, dst.data(), 36, Size{9, 8}, 2, st.get()), prim::kSizeErr);
  EXPECT_EQ(prim::deconvLR(src.data(), 36, dst.data(), 36, Size{8, 8}, -1, st.get()), prim::kBadArg);
  EXPECT_EQ(prim::deconvLR(src.data(), 36, dst.data(), 36, Size{8, 8}, 1, nullptr), prim::kNullPtr);
}

TEST(DeconvLR, FixedSizeTapLoopsEqualTheGeneralOnes) {
  const float taps[9] = {0.02f, 0.06f, 0.11f, 0.16f, 0.3f, 0.16f, 0.11f, 0.06f, 0.02f};
  const float skewed[9] = {0.01f, 0.03f, 0.2f, 0.05f, 0.4f, 0.12f, 0.09f, 0.07f, 0.03f};
  const Size roi{29, 17};
  const std::vector<float> src = qvtest::randomSamples<float>(29 * 17, 0.05, 1.0, 12);
  for (const int k : {1, 3, 5, 7, 9}) {
    std::vector<float> out[2];
    for (const bool generic : {false, true}) {
      // Each length runs once with the fixed-length loops and once with the general ones. The
      // results must match bit for bit, with one symmetric kernel and one skewed kernel.
      prim::hooks::useGenericDeconvTaps(generic);
      prim::DeconvLRStatePtr st;
      ASSERT_EQ(prim::deconvLRInit(taps + (9 - k) / 2, skewed + (9 - k) / 2, k,
                                   Size{roi.width + k - 1, roi.height + k - 1}, 1e-4f, &st),
                prim::kOk);
      out[generic].assign(src.size(), 0.f);
      ASSERT_EQ(prim::deconvLR(src.data(), 29 * 4, out[generic].data(), 29 * 4, roi, 4, st.get()), prim::kOk);
    }
    prim::hooks::useGenericDeconvTaps(false);
    EXPECT_EQ(out[0], out[1]) << k;
  }
}

TEST(DeconvLR, InitRefusesBadKernelsThresholdsAndReportsMemory) {
  prim::DeconvLRStatePtr st;
  // An even length of 4 is refused as a size error.
  EXPECT_EQ(prim::deconvLRInit(kBinomial, kBinomial, 4, Size{10, 10}, 0.f, &st), prim::kSizeErr);
  EXPECT_EQ(prim::deconvLRInit(kBinomial, kBinomial, 5, Size{10, 10}, -1.f, &st), prim::kBadArg);
  EXPECT_EQ(prim::deconvLRInit(kBinomial, kBinomial, 5, Size{10, 10}, NAN, &st), prim::kBadArg);
  EXPECT_EQ(prim::deconvLRInit(nullptr, kBinomial, 5, Size{10, 10}, 0.f, &st), prim::kNullPtr);
  EXPECT_EQ(prim::deconvLRInit(kBinomial, kBinomial, 5, Size{0, 10}, 0.f, &st), prim::kSizeErr);
  prim::hooks::failAllocations(2);
  // Failing the second allocation reports kMemErr, and st is still null afterwards.
  EXPECT_EQ(prim::deconvLRInit(kBinomial, kBinomial, 5, Size{10, 10}, 0.f, &st), prim::kMemErr);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(st, nullptr);
}

}  // namespace

/*
 * Tests the Gaussian kernel builders. The integer 9-tap kernels have a centre tap of 512 and a
 * divisor equal to their tap sum, and the normalised float kernels have a length that follows
 * three sigma up to 17 taps. The 16-bit integer kernels give the vertical and horizontal passes
 * different lengths. A 20-row table of seven-tap kernels covers sigmas 0.5 to 2.4 and has its own
 * lookup, and five fixed 17-tap kernels are chosen by type.
 */
#include "rklib/src/filters/gauss_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rklib/src/filters/tvgauss11.h"

using namespace rklib;

namespace {

std::vector<int> taps(const rklib::IntKernel& k) {
  // Only the first length taps are meaningful.
  return {k.taps.begin(), k.taps.begin() + k.length};
}

TEST(GaussKernels, NineTapKernelsHoldThePrintedTaps) {
  const auto k1 = rklib::gauss9Kernel(1.0f);
  EXPECT_EQ(taps(k1), (std::vector<int>{0, 5, 69, 310, 512, 310, 69, 5, 0}));
  // 0 + 5 + 69 + 310 + 512 + 310 + 69 + 5 + 0 = 1280, so the divisor is the tap sum.
  EXPECT_EQ(k1.divisor, 1280);
  const auto k2 = rklib::gauss9Kernel(2.0f);
  EXPECT_EQ(taps(k2), (std::vector<int>{69, 166, 310, 451, 512, 451, 310, 166, 69}));
  EXPECT_EQ(k2.divisor, 2504);
  // 0.4f lies just above 0.4: its pass runs, with a three-tap kernel.
  EXPECT_TRUE(rklib::passRuns(0.4f));
  // The float just below 0.4 and NaN both skip the pass.
  EXPECT_FALSE(rklib::passRuns(static_cast<float>(0.39999998)));
  EXPECT_FALSE(rklib::passRuns(std::numeric_limits<float>::quiet_NaN()));
  const auto k04 = rklib::gauss9Kernel(0.4f);
  EXPECT_EQ(taps(k04), (std::vector<int>{0, 0, 0, 22, 512, 22, 0, 0, 0}));
  // 512 + 2 x 22 = 556.
  EXPECT_EQ(k04.divisor, 556);
}

TEST(GaussKernels, FloatKernelLengthsFollowThreeSigma) {
  const struct {
    float sigma;
    int length;
  } cases[] = {{0.5f, 5},   {1.0f, 5},  {1.33f, 5},  {1.34f, 7},
               {2.0f, 9},   {3.0f, 11}, {4.0f, 15},  {4.66f, 15},
               {4.67f, 17}, {5.0f, 17}, {1e30f, 17}, {std::numeric_limits<float>::infinity(), 17}};
  // 3 x 1.33 = 3.99 and 3 x 1.34 = 4.02, so the length steps from 5 to 7 as three sigma passes 4.
  // 4.66 to 4.67 crosses 14 and steps 15 to 17, the cap that also holds for huge and infinite
  // sigma.
  for (const auto& c : cases) {
    const auto k = rklib::floatKernel(c.sigma);
    EXPECT_EQ(k.length, c.length) << c.sigma;
    float sum = 0;
    for (int i = 0; i < k.length; ++i) sum += k.taps[i];
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << c.sigma;
    for (int i = 0; i < k.length; ++i) EXPECT_EQ(k.taps[i], k.taps[k.length - 1 - i]);
  }
}

TEST(GaussKernels, SixteenBitKernelsSizeTheirPassesDifferently) {
  EXPECT_EQ(rklib::verticalIntLength(1.0f), 7);
  // At sigma 1 the vertical pass gets 7 taps and the horizontal pass 5; both cap at 17.
  EXPECT_EQ(rklib::horizontalIntLength(1.0f), 5);
  EXPECT_EQ(rklib::verticalIntLength(0.5f), 5);
  EXPECT_EQ(rklib::horizontalIntLength(1.5f), 7);
  EXPECT_EQ(rklib::verticalIntLength(100.0f), 17);
  EXPECT_EQ(rklib::horizontalIntLength(100.0f), 17);
  const auto k = rklib::intKernel(1.0f, 7);
  // The 7-tap kernel is the 9-tap sigma 1 kernel without its zero ends, with the same divisor.
  EXPECT_EQ(taps(k), (std::vector<int>{5, 69, 310, 512, 310, 69, 5}));
  EXPECT_EQ(k.divisor, 1280);
}

TEST(GaussKernels, SevenTapTableRowsAreRoundedNormalisedGaussians) {
  // sigma 0.5: 0.786570, 0.106450, 0.000264, 0.0000000120 rounded to four decimals.
  const std::array<float, 7> row0 = {0.0f, 0.0003f, 0.1065f, 0.7866f, 0.1065f, 0.0003f, 0.0f};
  EXPECT_EQ(gaussKernels7[0], row0);
  for (int i = 0; i < 20; ++i) {
    double sum = 0;
    for (float t : gaussKernels7[i]) sum += t;
    EXPECT_NEAR(sum, 1.0, 2.0005e-4) << i;  // four-decimal steps, held in floats
    // Row i is for sigma 0.5 + 0.1 i, and its centre tap is the Gaussian normalised over offsets
    // -3 to 3.
    const double sigma = 0.5 + 0.1 * i;
    EXPECT_NEAR(gaussKernels7[i][3],
                1.0 / (1 + 2 * (std::exp(-0.5 / (sigma * sigma)) + std::exp(-2 / (sigma * sigma)) +
                                std::exp(-4.5 / (sigma * sigma)))),
                5e-5)
        << i;
  }
}

TEST(GaussKernels, SevenTapLookupPicksTheRowJustBelowTheSigma) {
  const struct {
    float sigma;
    int row;
  } cases[] = {{1.0f, 4},
               {0.2f, 0},
               {0.5f, 0},
               {0.6f, 0},
               {0.64f, 0},
               {0.65f, 1},
               {2.0f, 14},
               {2.43f, 18},
               {2.44f, 19},
               {3.0f, 19},
               {-5.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 19}};
  // 0.64 still gives row 0 and 0.65 gives row 1, while 2.43 gives row 18 and 2.44 row 19; negative
  // and NaN sigmas fall to row 0 and infinity to row 19.
  for (const auto& c : cases) EXPECT_EQ(gaussKernel7For(c.sigma), gaussKernels7[c.row].data()) << c.sigma;
}

TEST(GaussKernels, SeventeenTapKernelsAreNormalisedWithFixedTails) {
  // Only types 1 to 5 have kernels, so 0 and 6 give null.
  EXPECT_EQ(rklib::gauss17Kernel(0), nullptr);
  EXPECT_EQ(rklib::gauss17Kernel(6), nullptr);
  const float* k1 = rklib::gauss17Kernel(1);
  EXPECT_EQ(k1[14], 6.07588e-9f);
  EXPECT_EQ(k1[15], 9.13e-12f);
  EXPECT_EQ(k1[16], 1e-14f);
  // The tails are fixed constants, the same at both ends.
  EXPECT_EQ(k1[0], 1e-14f);
  // The centre for sigma 1 is 1/sqrt(2 pi).
  EXPECT_NEAR(k1[8], 0.398942, 1e-6);
  // The sigma of each of types 1 to 5, in order.
  const double sigmas[5] = {1.0, 2.5, 4.0, 2.0, 5.0};
  for (int type = 1; type <= 5; ++type) {
    const float* k = rklib::gauss17Kernel(type);
    double sum = 0;
    for (int i = 0; i < 17; ++i) sum += k[i];
    EXPECT_NEAR(sum, 1.0, 1e-6) << type;
    // Neighbouring taps fall off by the Gaussian's ratio.
    EXPECT_NEAR(k[9] / k[8], std::exp(-0.5 / (sigmas[type - 1] * sigmas[type - 1])), 1e-6) << type;
  }
}

}  // namespace

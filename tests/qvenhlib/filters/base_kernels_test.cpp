/*
 * Tests the Gaussian kernel builders: 1D float kernels normalised to sum 1, 16-bit kernels scaled
 * by a peak value, and 2D 8-bit and morphological int32 kernels. It checks printed values, the
 * unit impulse returned for a non-positive or NaN sigma, and refusal of bad sizes. It also checks
 * that a failed allocation throws an int code. The 2D builders return a buffer that the test
 * releases with prim::alignedFree.
 */
#include "qvenhlib/filters/base_kernels.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "prim/core/alloc.h"

using namespace qvenh;

namespace {

// Owns a kernel returned by a 2D builder and frees it with prim::alignedFree when it goes out of
// scope.
template <class T>
using Kernel = std::unique_ptr<T[], void (*)(void*)>;

template <class T>
Kernel<T> own(T* p) {
  return Kernel<T>(p, prim::alignedFree);
}

TEST(BaseKernelsTest, FloatKernelIsANormalisedGaussian) {
  float k[5];
  gaussKernel_32f(k, 5, 1.0f);
  // Taps sit at offsets -2..2 with sigma 1, so tap i is exp(-(i - 2)² / 2), divided by the sum of
  // all five taps.
  const double e2 = std::exp(-2.0), e05 = std::exp(-0.5), sum = 1 + 2 * e05 + 2 * e2;
  const double expected[5] = {e2 / sum, e05 / sum, 1 / sum, e05 / sum, e2 / sum};
  float total = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(k[i], expected[i], 1e-7) << i;
    total += k[i];
  }
  EXPECT_NEAR(total, 1.0f, 1e-6f);
  // Even lengths run from -n/2 to n/2 - 1: the larger weight sits right of the middle.
  float even[4];
  gaussKernel_32f(even, 4, 1.0f);
  EXPECT_FLOAT_EQ(even[2], static_cast<float>(1 / (1 + 2 * e05 + e2)));
  EXPECT_GT(even[1], even[0]);
  EXPECT_FLOAT_EQ(even[1], even[3]);
}

TEST(BaseKernelsTest, SixteenBitKernelReturnsItsSum) {
  std::int16_t k[3];
  // The centre is the peak of 256. Each side tap is 256·e^-0.5 ≈ 155.3, truncated to 155. The
  // returned sum is 155 + 256 + 155 = 566.
  EXPECT_EQ(gaussKernel_16s(k, 3, 1.0f, 256), 566);
  EXPECT_EQ(k[0], 155);
  EXPECT_EQ(k[1], 256);
  EXPECT_EQ(k[2], 155);
  EXPECT_EQ(gaussKernel_16s(k, 0, 1.0f, 256), 0);
  // The low 16 bits of the truncated product.
  EXPECT_EQ(gaussKernel_16s(k, 1, 1.0f, 40000), 40000 - 65536);
  // 40000 does not fit in int16, so both the stored tap and the return value wrap to -25536.
  EXPECT_EQ(k[0], static_cast<std::int16_t>(40000 - 65536));
}

TEST(BaseKernelsTest, NonPositiveSigmaGivesTheUnitImpulse) {
  // Zero, negative and NaN sigmas must all give the impulse at index n/2: index 2 for lengths 5
  // and 4. The 16-bit tap and the returned sum both equal the scale.
  for (float sigma : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    float k[5];
    gaussKernel_32f(k, 5, sigma);
    std::int16_t s[4];
    EXPECT_EQ(gaussKernel_16s(s, 4, sigma, 512), 512);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(k[i], i == 2 ? 1.0f : 0.0f) << sigma;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], i == 2 ? 512 : 0) << sigma;
  }
}

TEST(BaseKernelsTest, TwoDimensionalKernelsOfThePrintedValues) {
  const int saved = omp_get_max_threads();
  // Each kernel must come out the same with 1 and with 8 OpenMP threads. The saved thread count is
  // restored afterwards.
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    auto g3 = own(creatGaussian2D_8u(1.0f, 3));
    ASSERT_NE(g3, nullptr);
    // The peak is 255. The edge taps are 255·e^-0.5 ≈ 154.6 → 154 and the corners 255·e^-1 ≈ 93.8
    // → 93, so the values are truncated.
    const std::uint8_t e3[9] = {93, 154, 93, 154, 255, 154, 93, 154, 93};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g3[i], e3[i]) << i;
    auto g2 = own(creatGaussian2D_8u(1.0f, 2));
    // All four taps of the 2 × 2 kernel are equal, so no sample sits at the centre.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g2[i], 198) << i;
    auto m3 = own(creatGaussianMorph_32s(1.0f, 3, 100));
    // These match 100·(weight − 1) truncated toward zero: 100·(e^-0.5 − 1) ≈ -39.3 → -39 and
    // 100·(e^-1 − 1) ≈ -63.2 → -63, with 0 at the centre.
    const std::int32_t em[9] = {-63, -39, -63, -39, 0, -39, -63, -39, -63};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m3[i], em[i]) << i;
    // Symmetric about both diagonals.
    auto m9 = own(creatGaussianMorph_32s(4.0f, 9, 1000));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(m9[y * 9 + x], m9[x * 9 + y]);
  }
  omp_set_num_threads(saved);
}

TEST(BaseKernelsTest, TwoDimensionalBuildersRefuseBadSizes) {
  EXPECT_EQ(creatGaussian2D_8u(1.0f, 0), nullptr);
  EXPECT_EQ(creatGaussian2D_8u(1.0f, -3), nullptr);
  EXPECT_EQ(creatGaussianMorph_32s(1.0f, 1 << 16, 10), nullptr);  // n x n overflows int
  // A zero sigma in 2D gives a single 255 at the centre of the 3 × 3 grid.
  auto impulse = own(creatGaussian2D_8u(0.0f, 3));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(impulse[i], i == 4 ? 255 : 0);
  // The failing allocation must come out of the builder as an int exception with code 108.
  // Allocations are re-enabled afterwards so later tests are unaffected.
  prim::hooks::failAllocations(1);
  try {
    auto k = own(creatGaussian2D_8u(1.0f, 5));
    ADD_FAILURE() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 108);
  }
  prim::hooks::failAllocations(0);
}

}  // namespace

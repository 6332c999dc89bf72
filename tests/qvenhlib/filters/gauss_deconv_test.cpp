/*
 * Tests CGaussDeconvFilter, which configure sets up with a square Gaussian kernel and an iteration
 * count chosen from sigma, and whose apply runs Lucy-Richardson deconvolution on a float plane.
 * The reference is a double-precision Lucy-Richardson loop built on a direct 2-D convolution with
 * replicated edges. It is compared with apply only inside the border that borderWidthFor reports.
 * Further tests cover the error codes, the kernel being used up by a successful apply, output that
 * must not depend on what fresh memory held, regions inside larger images, and allocation failures
 * that throw int codes.
 */
#include "qvenhlib/filters/gauss_deconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "foundation/errors.h"
#include "tests/support/img_planes.h"
#include "tests/support/float_plane.h"

using namespace rk; using namespace qvenh;

namespace {

class GaussDeconvTest : public qvtest::HookedAllocTest {};

using Plane = std::vector<double>;

// Direct 2-D convolution of a w x h plane with a k x k kernel, edges replicated.
Plane convolve2d(const Plane& in, int w, int h, const float* kernel, int k) {
  // The kernel radius: a 3-tap kernel gives r = 1 and a 9-tap kernel gives r = 4.
  const int r = (k - 1) / 2;
  Plane out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          // Reading at y + r - j and x + r - i flips the kernel, so this is a true convolution
          // rather than a correlation. Clamping repeats the edge samples: for x = 0, r = 4 and i =
          // 8, the column read is clamp(-4) = 0.
          const int sy = std::clamp(y + r - j, 0, h - 1), sx = std::clamp(x + r - i, 0, w - 1);
          s += kernel[j * k + i] * in[static_cast<std::size_t>(sy) * w + sx];
        }
      out[static_cast<std::size_t>(y) * w + x] = s;
    }
  return out;
}

// Lucy-Richardson written plainly in double with the 2-D kernel: the source extended by r replicated samples,
// ratio 1 where the blur is at or below the threshold, the mirrored kernel as the adjoint.
Plane lucyRichardson2d(const GIMG<float>& src, const float* kernel, int k, int iterations, double threshold) {
  // The working plane is padded by r on every side, so the convolutions near the real edge see
  // replicated samples; a 37 x 29 source with k = 9 gives 45 x 37.
  const int r = (k - 1) / 2, w = src.width + 2 * r, h = src.height + 2 * r;
  Plane observed(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      observed[static_cast<std::size_t>(y) * w + x] =
          src.row(std::clamp(y - r, 0, src.height - 1))[std::clamp(x - r, 0, src.width - 1)];
  // Reversing the row-major k x k array flips both axes at once, which gives the mirrored kernel
  // used as the adjoint.
  std::vector<float> mirrored(kernel, kernel + k * k);
  std::reverse(mirrored.begin(), mirrored.end());
  Plane estimate = observed;
  for (int it = 0; it < iterations; ++it) {
    // The estimate is blurred again and turned into observed / blurred, sample by sample.
    Plane ratio = convolve2d(estimate, w, h, kernel, k);
    // Where the blurred value is at or below the threshold in magnitude, the ratio is 1, so the
    // division never uses a near-zero denominator and that sample gets no correction from this
    // term.
    for (std::size_t i = 0; i < ratio.size(); ++i)
      ratio[i] = std::fabs(ratio[i]) > threshold ? observed[i] / ratio[i] : 1.0;
    const Plane correction = convolve2d(ratio, w, h, mirrored.data(), k);
    // The update is multiplicative, so a sample that starts positive stays positive while the
    // correction stays positive.
    for (std::size_t i = 0; i < estimate.size(); ++i) estimate[i] *= correction[i];
  }
  // Cropping off the r-wide padding gives a plane the same size as src, indexed y * width + x.
  Plane out(static_cast<std::size_t>(src.width) * src.height);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      out[static_cast<std::size_t>(y) * src.width + x] = estimate[static_cast<std::size_t>(y + r) * w + x + r];
  return out;
}

// Each case lists sigma, then the expected kernel side, the default iterations and the border
// width. The sigmas sit on both sides of the band edges, for example 0.59 and 0.6, 0.64 and 0.65,
// and 1.4 and 1.41.
TEST_F(GaussDeconvTest, BandsOfSigmaGiveKernelIterationsAndBorder) {
  struct Case {
    float sigma;
    int kernel, iterations, border;
  } cases[] = {
      {0.011f, 3, 5, 4}, {0.5f, 3, 5, 4},   {0.59f, 3, 5, 4},  {0.6f, 5, 10, 4},  {0.64f, 5, 10, 4},
      {0.65f, 5, 10, 5}, {0.89f, 5, 10, 5}, {0.9f, 5, 10, 5},  {0.91f, 7, 15, 5}, {1.0f, 7, 15, 6},
      {1.2f, 7, 15, 6},  {1.4f, 7, 15, 6},  {1.41f, 9, 20, 6}, {1.5f, 9, 20, 8},  {5.2f, 9, 20, 8},
  };
  for (const auto& c : cases) {
    // The float 0.9 and 1.4 lie just below their double bounds, so they stay in the band below.
    CGaussDeconvFilter f;
    // An iteration count of 0 selects the default for that sigma, and a threshold of -1 keeps the
    // current one.
    ASSERT_EQ(f.configure(c.sigma, 0, -1.f), 0) << c.sigma;
    EXPECT_EQ(f.kernelSize, c.kernel) << c.sigma;
    EXPECT_EQ(f.iterations, c.iterations) << c.sigma;
    EXPECT_EQ(CGaussDeconvFilter::borderWidthFor(c.sigma), c.border) << c.sigma;
    // makeKernel returns the side length of the kernel it builds, which must match what configure
    // chose.
    EXPECT_EQ(f.makeKernel(c.sigma), c.kernel);
    double sum = 0;
    for (int i = 0; i < f.kernelSize * f.kernelSize; ++i) sum += f.kernel[i];
    // The weights must be normalised to a unit sum, so that blurring a constant leaves it
    // unchanged.
    EXPECT_NEAR(sum, 1.0, 1e-6) << c.sigma;
  }
}

TEST_F(GaussDeconvTest, ConfigureChecksSigmaAndKeepsOrSetsIterationsAndThreshold) {
  CGaussDeconvFilter f;
  // A sigma of 0.01, NaN or a negative value is rejected with code 4. After only rejected calls
  // the filter still has no kernel, 20 iterations and a threshold of 1e-4.
  EXPECT_EQ(f.configure(0.01f, 10, -1.f), 4);
  EXPECT_EQ(f.configure(NAN, 10, -1.f), 4);
  EXPECT_EQ(f.configure(-2.f, 10, -1.f), 4);
  EXPECT_EQ(f.kernelSize, 0);
  EXPECT_FALSE(f.kernel);
  EXPECT_EQ(f.iterations, 20);
  EXPECT_EQ(f.threshold, 1e-4f);
  // A sigma of 0.011, just above the rejected 0.01, is accepted. An explicit count of 10 overrides
  // the default, and a threshold of -1 leaves it at 1e-4.
  ASSERT_EQ(f.configure(0.011f, 10, -1.f), 0);
  EXPECT_EQ(f.kernelSize, 3);
  EXPECT_EQ(f.iterations, 10);
  EXPECT_EQ(f.threshold, 1e-4f);
  // With 0 iterations, sigma 1.2 gets its default of 15. A threshold of 0 is stored, so a
  // non-negative threshold replaces the current one.
  ASSERT_EQ(f.configure(1.2f, 0, 0.f), 0);
  EXPECT_EQ(f.iterations, 15);
  EXPECT_EQ(f.threshold, 0.f);
  // A threshold of -1 now keeps the 0 stored by the previous call.
  ASSERT_EQ(f.configure(1.2f, 12, -1.f), 0);
  EXPECT_EQ(f.iterations, 12);
  EXPECT_EQ(f.threshold, 0.f);
  EXPECT_EQ(f.defaultIterations(5.2f), 20);
}

TEST_F(GaussDeconvTest, SigmaHalfKernelHasTheGaussianWeights) {
  CGaussDeconvFilter f;
  ASSERT_EQ(f.configure(0.5f, 0, -1.f), 0);
  ASSERT_EQ(f.kernelSize, 3);
  EXPECT_EQ(f.iterations, 5);
  // These are the normalised 3-tap weights for sigma 0.5. The outer tap is exp(-2) = 0.1353, so
  // the centre is 1 / (1 + 2 * 0.1353) = 0.7870 and each edge is 0.1065. The 2-D kernel is their
  // outer product.
  const double edge = 0.1065, centre = 0.7870;
  EXPECT_NEAR(f.kernel[4], centre * centre, 1e-4);  // 0.6193
  EXPECT_NEAR(f.kernel[0], edge * edge, 1e-4);      // 0.0113
  EXPECT_NEAR(f.kernel[1], edge * centre, 1e-4);
  // The kernel reads the same in reverse, so it equals its mirror and the adjoint in the reference
  // is the kernel itself.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.kernel[i], f.kernel[8 - i]);
}

TEST_F(GaussDeconvTest, SeparableRunAgreesWithADirect2dReference) {
  for (const float sigma : {0.5f, 1.2f, 5.2f}) {
    GIMG<float> src(37, 29), dst(37, 29);
    qvtest::fillRandom(src, 0.05f, 1.f, 21);
    CGaussDeconvFilter f;
    ASSERT_EQ(f.configure(sigma, 10, -1.f), 0);
    // The weights are copied before apply because a successful apply uses up the kernel. The
    // reference then uses exactly the filter's float weights.
    const std::vector<float> kernel(f.kernel.get(), f.kernel.get() + f.kernelSize * f.kernelSize);
    const Plane ref = lucyRichardson2d(src, kernel.data(), f.kernelSize, 10, 1e-4);
    ASSERT_EQ(f.apply(&src, &dst), 0);
    // Samples inside the border width are copied from the source, so the comparison covers only
    // the interior. The 2e-4 tolerance covers float against double over 10 iterations.
    const int b = CGaussDeconvFilter::borderWidthFor(sigma);
    for (int y = b; y < 29 - b; ++y)
      for (int x = b; x < 37 - b; ++x)
        ASSERT_NEAR(dst.row(y)[x], ref[static_cast<std::size_t>(y) * 37 + x], 2e-4) << sigma << " " << x << "," << y;
  }
}

// A constant blurs to itself, so every ratio is 1 and the correction is 1. The constant survives
// deconvolution, and the copied border is the same constant.
TEST_F(GaussDeconvTest, ConstantPlaneStaysConstant) {
  GIMG<float> src(40, 30), dst(40, 30);
  qvtest::fillPlane(src, [](int, int) { return 0.42f; });
  CGaussDeconvFilter f;
  ASSERT_EQ(f.configure(1.2f, 12, -1.f), 0);
  ASSERT_EQ(f.apply(&src, &dst), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_NEAR(dst.row(y)[x], 0.42f, 2e-6f);
}

// The sharp image is blurred with the filter's own kernel, so the deconvolution model matches the
// blur exactly. The squared error over the interior, 8 samples in from each edge, must fall
// strictly as the iterations go from 1 to 3, 10 and 30.
TEST_F(GaussDeconvTest, ErrorAgainstTheSharpImageFallsWithIterations) {
  const int w = 48, h = 40;
  // A sharp pattern of bars and a disc, blurred with the filter's own kernel.
  Plane sharp(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool bar = (x / 5) % 2 == 0 && y < h / 2;
      const bool disc = (x - 30) * (x - 30) + (y - 28) * (y - 28) < 64;
      // Each sample is 0.1 in the background and 0.8 on a bar or inside the disc.
      sharp[static_cast<std::size_t>(y) * w + x] = 0.1 + 0.7 * (bar || disc);
    }
  CGaussDeconvFilter probe;
  ASSERT_EQ(probe.configure(1.2f, 0, -1.f), 0);
  const Plane blurredPlane = convolve2d(sharp, w, h, probe.kernel.get(), probe.kernelSize);
  GIMG<float> blurred(w, h);
  qvtest::fillPlane(blurred, [&](int x, int y) { return static_cast<float>(blurredPlane[y * w + x]); });
  double previous = 1e9;
  for (const int iterations : {1, 3, 10, 30}) {
    GIMG<float> out(w, h);
    CGaussDeconvFilter f;
    ASSERT_EQ(f.configure(1.2f, iterations, -1.f), 0);
    ASSERT_EQ(f.apply(&blurred, &out), 0);
    double err = 0;
    for (int y = 8; y < h - 8; ++y)
      for (int x = 8; x < w - 8; ++x) err += std::pow(out.row(y)[x] - sharp[static_cast<std::size_t>(y) * w + x], 2);
    EXPECT_LT(err, previous) << iterations;
    previous = err;
  }
}

// For each sigma band, every sample within borderWidthFor(sigma) of an edge must be a bit-exact
// copy of the source. At least one interior sample, including (b, b), must change.
TEST_F(GaussDeconvTest, BorderOfTheBandsWidthIsTheSource) {
  for (const float sigma : {0.5f, 0.6f, 1.0f, 1.5f}) {
    GIMG<float> src(30, 26), dst(30, 26);
    qvtest::fillRandom(src, 0.1f, 1.f, 31);
    CGaussDeconvFilter f;
    ASSERT_EQ(f.configure(sigma, 5, -1.f), 0);
    ASSERT_EQ(f.apply(&src, &dst), 0);
    const int b = CGaussDeconvFilter::borderWidthFor(sigma);
    int changedInside = 0;
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < 30; ++x) {
        const bool border = y < b || y >= 26 - b || x < b || x >= 30 - b;
        if (border)
          ASSERT_EQ(dst.row(y)[x], src.row(y)[x]) << sigma << " " << x << "," << y;
        else
          changedInside += dst.row(y)[x] != src.row(y)[x];
      }
    // The rows and columns just inside the border are deconvolved.
    EXPECT_GT(changedInside, 0);
    EXPECT_NE(dst.row(b)[b], src.row(b)[b]);
  }
}

// apply returns 4 when there is no kernel and 2 when the destination is smaller than the source.
// Both refusals write nothing. A refused apply keeps the kernel, but a successful one frees it, so
// a second apply returns 4 until configure is called again.
TEST_F(GaussDeconvTest, ApplyWithoutKernelOrIntoASmallerImageLeavesTheDestination) {
  GIMG<float> src(20, 20), dst(20, 20), small(19, 20);
  qvtest::fillRandom(src, 0.1f, 1.f, 41);
  qvtest::fillPlane(dst, [](int, int) { return 5.f; });
  qvtest::fillPlane(small, [](int, int) { return 5.f; });
  CGaussDeconvFilter f;
  EXPECT_EQ(f.apply(&src, &dst), 4);  // before configure
  ASSERT_EQ(f.configure(1.0f, 3, -1.f), 0);
  EXPECT_EQ(f.apply(&src, &small), 2);
  EXPECT_EQ(f.kernelSize, 7);  // a refused apply keeps the kernel
  ASSERT_EQ(f.apply(&src, &dst), 0);
  EXPECT_EQ(f.kernelSize, 0);
  EXPECT_FALSE(f.kernel);
  GIMG<float> again(20, 20);
  qvtest::fillPlane(again, [](int, int) { return 5.f; });
  EXPECT_EQ(f.apply(&src, &again), 4);  // the kernel was consumed
  for (GIMG<float>* img : {&small, &again})
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < img->width; ++x) ASSERT_EQ(img->row(y)[x], 5.f);
  // With no kernel left, release still returns 0.
  EXPECT_EQ(f.release(), 0);
}

// New blocks are filled with all-zero bytes for one run and all-one bytes for the other. Identical
// outputs show that no result depends on memory the filter did not write first.
TEST_F(GaussDeconvTest, OutputDoesNotDependOnWhatNewMemoryHeld) {
  GIMG<float> src(33, 21), a(33, 21), b(33, 21);
  qvtest::fillRandom(src, 0.1f, 1.f, 71);
  for (GIMG<float>* out : {&a, &b}) {
    prim::hooks::fillNewBlocks(out == &a ? 0x00 : 0xff);
    CGaussDeconvFilter f;
    ASSERT_EQ(f.configure(1.7f, 6, -1.f), 0);
    ASSERT_EQ(f.apply(&src, out), 0);
  }
  prim::hooks::fillNewBlocks(-1);
  EXPECT_TRUE(qvtest::samePlane(a, b));
}

// The first pair filters a region that randomPlane and makePlane place inside larger allocations.
// The second filters a standalone copy of the same values. The region results must match exactly,
// and the margins around both regions must be unchanged.
TEST_F(GaussDeconvTest, RegionsInsideLargerImagesAreFilteredAndTheMarginsKept) {
  const auto src = qvtest::randomPlane(37, 29, 81);
  const auto dst = qvtest::makePlane(37, 29, [](int, int) { return 0.f; });
  GIMG<float> whole(37, 29), expected(37, 29);
  qvtest::fillPlane(whole, [&](int x, int y) { return qvtest::at(*src, x, y); });
  for (auto [from, to] : {std::pair{src.get(), dst.get()}, std::pair{&whole, &expected}}) {
    CGaussDeconvFilter f;
    ASSERT_EQ(f.configure(1.2f, 12, -1.f), 0);
    ASSERT_EQ(f.apply(from, to), 0);
  }
  EXPECT_TRUE(qvtest::marginIntact(*dst));
  EXPECT_TRUE(qvtest::marginIntact(*src));
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(qvtest::at(*dst, x, y), expected.row(y)[x]) << x << "," << y;
}

// With a border of 8, every sample of a 3 x 2 plane lies in the border, so the whole output is the
// copied source.
TEST_F(GaussDeconvTest, TinyPlanesKeepTheBorderCopyInside) {
  GIMG<float> src(3, 2), dst(3, 2);
  qvtest::fillRandom(src, 0.1f, 1.f, 51);
  CGaussDeconvFilter f;
  ASSERT_EQ(f.configure(5.2f, 4, -1.f), 0);  // 9 x 9 kernel, border 8
  ASSERT_EQ(f.apply(&src, &dst), 0);
  EXPECT_TRUE(qvtest::samePlane(src, dst));
}

// When the first allocation fails inside configure, the int code kErrVectorAlloc is thrown and no
// kernel is left behind. The filter can be configured again afterwards. A failure inside apply
// also throws, and release afterwards returns 0 with the kernel gone.
TEST_F(GaussDeconvTest, KernelAndWorkAllocationFailuresRaise108) {
  CGaussDeconvFilter f;
  prim::hooks::failAllocations(1);
  EXPECT_THROW(
      {
        try {
          f.configure(1.2f, 5, -1.f);
        } catch (int c) {
          EXPECT_EQ(c, rk::kErrVectorAlloc);
          throw;
        }
      },
      int);
  prim::hooks::failAllocations(0);
  EXPECT_FALSE(f.kernel);
  GIMG<float> src(16, 16), dst(16, 16);
  qvtest::fillRandom(src, 0.1f, 1.f, 61);
  ASSERT_EQ(f.configure(1.2f, 5, -1.f), 0);
  prim::hooks::failAllocations(1);
  EXPECT_THROW(f.apply(&src, &dst), int);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(f.release(), 0);
  EXPECT_FALSE(f.kernel);
}

}  // namespace

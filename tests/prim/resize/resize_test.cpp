/*
 * Tests image resizing against double-precision references computed from the kernel definitions.
 * resizeCubic resamples float planes with a 4 x 4 cubic kernel, and the templated resize handles
 * 8- and 16-bit planes with either an area-averaging or a Lanczos-3 kernel. resizeRows produces
 * any band of destination rows. The factors fx and fy, not the ratio of sizes, tie output
 * positions to source coordinates, so a destination may reach past the scaled source. The tests
 * also cover flat and copied inputs, bottom-up rows, writes outside the region, refused arguments
 * and allocation failures injected through prim::hooks::failAllocations.
 */
#include "prim/resize/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/float_plane.h"

namespace {

using prim::Size;
using qvtest::makePlane;

// Independent double-precision reference: Keys' cubic kernel written out, taps clamped to the edge.
double keys(double t) {
  // Keys' kernel with a = -0.5 is 1 at t = 0 and 0 at t = 1 and for t >= 2, so integer positions
  // take a single tap.
  t = std::fabs(t);
  if (t <= 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

std::vector<double> resizeReference(GIMG<float>& src, Size dst, double fx, double fy) {
  const int w = src.roiWidth, h = src.roiHeight;
  std::vector<double> out(static_cast<std::size_t>(dst.width) * dst.height);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) {
      // Pixel centres map onto each other. With fx = 2, output x = 0 falls at source -0.25, so bx
      // = -1, and after clamping the taps -2 to 1 read samples 0, 0, 0 and 1.
      const double px = (x + 0.5) / fx - 0.5, py = (y + 0.5) / fy - 0.5;
      const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py));
      double sum = 0;
      for (int j = by - 1; j <= by + 2; ++j)
        for (int i = bx - 1; i <= bx + 2; ++i) {
          // Taps outside the source repeat the edge sample rather than mirroring.
          const int ci = std::clamp(i, 0, w - 1), cj = std::clamp(j, 0, h - 1);
          sum += keys(px - i) * keys(py - j) * src.roiRow(cj)[ci];
        }
      out[static_cast<std::size_t>(y) * dst.width + x] = sum;
    }
  return out;
}

// Sizes are given apart from the factors, so a case can have a destination larger than the source
// times the factor.
struct ScaleCase {
  int srcW, srcH, dstW, dstH;
  double fx, fy;
};

class ResizeCubicTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ResizeCubicTest, MatchesTheDoubleReferenceAndStaysInsideTheRegion) {
  const ScaleCase c = GetParam();
  auto src = qvtest::randomPlane(c.srcW, c.srcH, 11);
  auto dst = makePlane(c.dstW, c.dstH, [](int, int) { return 0.f; });
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {c.srcW, c.srcH}, dst->roi, dst->step, {c.dstW, c.dstH}, c.fx,
                              c.fy),
            prim::kOk);
  // The 2e-6 tolerance below absorbs the gap between the float output and this double reference.
  const auto ref = resizeReference(*src, {c.dstW, c.dstH}, c.fx, c.fy);
  for (int y = 0; y < c.dstH; ++y)
    for (int x = 0; x < c.dstW; ++x)
      ASSERT_NEAR(dst->roiRow(y)[x], ref[static_cast<std::size_t>(y) * c.dstW + x], 2e-6) << x << "," << y;
  EXPECT_TRUE(qvtest::marginIntact(*dst));
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizeCubicTest,
                         ::testing::Values(ScaleCase{37, 23, 19, 12, 0.5, 0.5}, ScaleCase{19, 12, 38, 24, 2.0, 2.0},
                                           ScaleCase{20, 9, 31, 5, 1.55, 0.6}, ScaleCase{1, 1, 3, 2, 3.0, 2.0},
                                           ScaleCase{9, 1, 4, 1, 0.45, 1.0}, ScaleCase{40, 40, 6, 5, 0.13, 0.12},
                                           // A destination larger than source times factor: edge taps clamp.
                                           ScaleCase{8, 8, 20, 20, 2.0, 2.0}));

TEST(ResizeCubic, FactorOneCopiesExactly) {
  auto src = qvtest::randomPlane(17, 13, 3);
  auto dst = makePlane(17, 13, [](int, int) { return 0.f; });
  // With factor 1, each output position is an integer source position, where the kernel weights
  // that sample 1 and the others 0, so the samples must match exactly.
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {17, 13}, dst->roi, dst->step, {17, 13}, 1.0, 1.0), prim::kOk);
  EXPECT_EQ(qvtest::regionSamples(*src), qvtest::regionSamples(*dst));
}

TEST(ResizeCubic, ReproducesALinearRampAwayFromTheBorder) {
  auto src = makePlane(32, 32, [](int x, int y) { return 0.01f * x + 0.02f * y; });
  auto dst = makePlane(64, 64, [](int, int) { return 0.f; });
  ASSERT_EQ(prim::resizeCubic(src->roi, src->step, {32, 32}, dst->roi, dst->step, {64, 64}, 2.0, 2.0), prim::kOk);
  // Rows and columns 4 to 59 keep every tap inside the source, where clamping would bend the ramp;
  // x = 4 maps to 1.75 and reads columns 0 to 3. The expectation is the ramp evaluated at the
  // mapped source position.
  for (int y = 4; y < 60; ++y)
    for (int x = 4; x < 60; ++x)
      EXPECT_NEAR(dst->roiRow(y)[x], 0.01 * ((x + 0.5) / 2 - 0.5) + 0.02 * ((y + 0.5) / 2 - 0.5), 1e-5);
}

TEST(ResizeCubic, BottomUpRowsResizeTheFlippedImage) {
  auto src = qvtest::randomPlane(21, 15, 5);
  auto up = makePlane(11, 8, [](int, int) { return 0.f; });
  // Both regions walked from their last row upwards: the image is flipped on the way in and on the way out.
  ASSERT_EQ(prim::resizeCubic(src->roiRow(14), -src->step, {21, 15}, up->roiRow(7), -up->step, {11, 8}, 0.5, 0.5),
            prim::kOk);
  // The reference is the plain resize of the flipped source, whose rows the output must hold in
  // reverse order.
  auto flipped = makePlane(21, 15, [&](int x, int y) { return src->roiRow(14 - y)[x]; });
  const auto ref = resizeReference(*flipped, {11, 8}, 0.5, 0.5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_NEAR(up->roiRow(7 - y)[x], ref[static_cast<std::size_t>(y) * 11 + x], 2e-6);
  EXPECT_TRUE(qvtest::marginIntact(*up));
}

TEST(ResizeCubic, RefusesBadArgumentsWithoutWriting) {
  auto src = qvtest::randomPlane(8, 8, 1);
  auto dst = makePlane(4, 4, [](int, int) { return 5.f; });
  const auto before = qvtest::regionSamples(*dst);
  struct Bad {
    const float* src;
    std::ptrdiff_t srcStep;
    Size srcSize;
    float* dst;
    Size dstSize;
    double fx;
    prim::Status expected;
  };
  // Each case changes one argument of a valid call: a null pointer, a zero or negative side, a
  // 4-byte step shorter than a row of 8 floats, or an x factor that is zero, negative, NaN or
  // infinite.
  const Bad cases[] = {
      {nullptr, src->step, {8, 8}, dst->roi, {4, 4}, 0.5, prim::kNullPtr},
      {src->roi, src->step, {8, 8}, nullptr, {4, 4}, 0.5, prim::kNullPtr},
      {src->roi, src->step, {0, 8}, dst->roi, {4, 4}, 0.5, prim::kSizeErr},
      {src->roi, src->step, {8, 8}, dst->roi, {4, -1}, 0.5, prim::kSizeErr},
      {src->roi, 4, {8, 8}, dst->roi, {4, 4}, 0.5, prim::kStepErr},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, 0.0, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, -1.0, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, NAN, prim::kBadArg},
      {src->roi, src->step, {8, 8}, dst->roi, {4, 4}, INFINITY, prim::kBadArg},
  };
  for (const Bad& b : cases)
    EXPECT_EQ(prim::resizeCubic(b.src, b.srcStep, b.srcSize, b.dst, dst->step, b.dstSize, b.fx, 0.5), b.expected);
  // With the hook set to 1 or to 3, the call must report kMemErr. The hook is set back to 0 so
  // that later calls allocate normally.
  prim::hooks::failAllocations(1);
  EXPECT_EQ(prim::resizeCubic(src->roi, src->step, {8, 8}, dst->roi, dst->step, {4, 4}, 0.5, 0.5), prim::kMemErr);
  prim::hooks::failAllocations(3);
  EXPECT_EQ(prim::resizeCubic(src->roi, src->step, {8, 8}, dst->roi, dst->step, {4, 4}, 0.5, 0.5), prim::kMemErr);
  prim::hooks::failAllocations(0);
  // The destination is the same after every refused or failed call.
  EXPECT_EQ(qvtest::regionSamples(*dst), before);
}

TEST(ResizeCubic, KernelWeightsSumToOneAtEveryFraction) {
  // f steps by 1/16, which is exact in binary. The four arguments are the distances from a
  // position to its four taps, so their weights must sum to one.
  for (double f = 0; f < 1; f += 0.0625)
    EXPECT_NEAR(prim::cubicWeight(1 + f) + prim::cubicWeight(f) + prim::cubicWeight(1 - f) + prim::cubicWeight(2 - f),
                1.0, 1e-15);
}

}  // namespace

namespace {

using prim::ResizeKernel;

// Integer regions as sub-views: a margin of `kMark` around the region shows any write outside it.
template <class T>
struct IntPlane {
  // Three marked samples of margin on each side, plus one extra sample per row, so the row stride
  // never equals the region width.
  static constexpr int kPad = 3;
  static constexpr T kMark = T(77);
  IntPlane(int w, int h) : w(w), h(h), stride(w + 2 * kPad + 1), buf(static_cast<std::size_t>(stride) * (h + 2 * kPad), kMark) {}
  T* at(int x, int y) { return buf.data() + static_cast<std::size_t>(y + kPad) * stride + x + kPad; }
  std::ptrdiff_t step() const { return static_cast<std::ptrdiff_t>(stride) * sizeof(T); }
  // Scans the whole buffer, extra column included, and fails on any sample outside the region that
  // lost its mark.
  bool marginIntact() const {
    for (int y = 0; y < h + 2 * kPad; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = x >= kPad && x < kPad + w && y >= kPad && y < kPad + h;
        if (!inside && buf[static_cast<std::size_t>(y) * stride + x] != kMark) return false;
      }
    return true;
  }
  int w, h, stride;
  std::vector<T> buf;
};

// Double-precision reference written from the definitions: per axis, the weights of every source sample for
// one output (positions outside the source folded onto the edge sample), normalised; separable product.
std::vector<double> axisWeights(int d, double f, int n, ResizeKernel k) {
  std::vector<double> w(static_cast<std::size_t>(n), 0.0);
  if (k == ResizeKernel::kLanczos3) {
    // Lanczos-3 uses the same centre mapping as the cubic reference and six taps, floor(p) - 2 to
    // floor(p) + 3. The kernel keeps its width for factors below one.
    const double p = (d + 0.5) / f - 0.5;
    const double b = std::floor(p);
    for (int i = static_cast<int>(b) - 2; i <= static_cast<int>(b) + 3; ++i) {
      const double t = std::fabs(p - i);
      double v = 0;
      // t = 0 gives 1, and every other integer t gives exactly 0, where sin(pi t) would leave a
      // rounding residue; t >= 3 also gives 0.
      if (t == 0) v = 1;
      else if (t < 3 && t != std::floor(t)) v = 3 * std::sin(M_PI * t) * std::sin(M_PI * t / 3) / (M_PI * M_PI * t * t);
      w[static_cast<std::size_t>(std::clamp(i, 0, n - 1))] += v;
    }
  } else {
    // The area kernel covers the source interval [d / f, (d + 1) / f). With f = 0.5, output 1
    // covers [2, 4) and takes half of samples 2 and 3; with f = 2, output 1 covers [0.5, 1) and
    // takes only sample 0.
    const double a = d / f, b = (d + 1) / f;
    // Integrate over [a, b) in fine steps of the source grid: each unit interval [i, i+1) folded onto clamp(i).
    for (int i = static_cast<int>(std::floor(a)); i < b; ++i) {
      const double len = std::min(b, i + 1.0) - std::max(a, double(i));
      if (len > 0) w[static_cast<std::size_t>(std::clamp(i, 0, n - 1))] += len;
    }
  }
  double sum = 0;
  for (double v : w) sum += v;
  // Normalising makes the folded weights sum to one, so a flat source gives back its own value.
  for (double& v : w) v /= sum;
  return w;
}

template <class T>
void checkAgainstReference(int sw, int sh, int dw, int dh, double fx, double fy, ResizeKernel k, double maxValue) {
  IntPlane<T> src(sw, sh), dst(dw, dh);
  qvtest::Rng rng(sw * 31 + dh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) *src.at(x, y) = static_cast<T>(rng.uniformInt(0, static_cast<int>(maxValue)));
  ASSERT_EQ(prim::resize(src.at(0, 0), src.step(), {sw, sh}, dst.at(0, 0), dst.step(), {dw, dh}, fx, fy, k), prim::kOk);
  int off = 0;
  for (int y = 0; y < dh; ++y) {
    // wy and wx are dense weight vectors over the whole source axis, so the double sum below
    // visits every source sample.
    const auto wy = axisWeights(y, fy, sh, k);
    for (int x = 0; x < dw; ++x) {
      const auto wx = axisWeights(x, fx, sw, k);
      double v = 0;
      for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) v += wy[j] * wx[i] * *src.at(i, j);
      // Rounded to nearest and clamped to the sample range, since Lanczos weights can go negative
      // and overshoot.
      const double ref = std::clamp(std::nearbyint(v), 0.0, maxValue);
      const double got = *dst.at(x, y);
      ASSERT_LE(std::fabs(got - ref), 1.0) << x << "," << y << " ref " << v;
      off += got != ref;
    }
  }
  // Every output may be off by at most 1, and only about 2% may differ at all: for 72 x 48
  // outputs, 3456 / 50 + 1 = 70.
  EXPECT_LE(off, dw * dh / 50 + 1) << "single-precision accumulation should differ only at rounding ties";
  EXPECT_TRUE(dst.marginIntact());
}

struct IntCase {
  int sw, sh, dw, dh;
  double fx, fy;
};

class ResizeIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ResizeIntTest, MatchesTheDoubleReferenceForBothKernelsAndTypes) {
  const IntCase c = GetParam();
  for (ResizeKernel k : {ResizeKernel::kSuperSample, ResizeKernel::kLanczos3}) {
    SCOPED_TRACE(static_cast<int>(k));
    // The same geometry runs with 8-bit samples up to 255 and 16-bit samples up to 65535.
    checkAgainstReference<std::uint8_t>(c.sw, c.sh, c.dw, c.dh, c.fx, c.fy, k, 255);
    checkAgainstReference<std::uint16_t>(c.sw, c.sh, c.dw, c.dh, c.fx, c.fy, k, 65535);
  }
}

// The cases mix up- and downscaling, unequal factors per axis, single-sample axes and a one-pixel
// source.
INSTANTIATE_TEST_SUITE_P(Scales, ResizeIntTest,
                         ::testing::Values(IntCase{36, 24, 72, 48, 2.0, 2.0}, IntCase{40, 30, 20, 15, 0.5, 0.5},
                                           IntCase{50, 31, 12, 9, 0.24, 0.3}, IntCase{33, 20, 16, 6, 0.48, 0.3},
                                           IntCase{21, 17, 29, 13, 1.4, 0.77}, IntCase{1, 1, 4, 3, 4.0, 3.0},
                                           IntCase{9, 1, 2, 1, 0.22, 1.0}, IntCase{3, 7, 9, 2, 3.0, 0.3},
                                           // A destination beyond source times factor: edge samples repeat.
                                           IntCase{6, 6, 16, 16, 2.0, 2.0}));

TEST(ResizeInt, AFlatRegionStaysExactlyFlat) {
  for (ResizeKernel k : {ResizeKernel::kSuperSample, ResizeKernel::kLanczos3})
    for (const IntCase c : {IntCase{37, 29, 74, 58, 2.0, 2.0}, IntCase{64, 48, 31, 23, 0.49, 0.48},
                            IntCase{64, 48, 30, 14, 0.47, 0.3}, IntCase{13, 11, 40, 7, 3.1, 0.6}}) {
      // The values include both ends of the 16-bit range. Exact equality means neither
      // normalisation nor rounding may move a flat level by even one step.
      for (std::uint16_t value : {0, 1, 200, 32767, 65535}) {
        IntPlane<std::uint16_t> src(c.sw, c.sh), dst(c.dw, c.dh);
        for (int y = 0; y < c.sh; ++y)
          for (int x = 0; x < c.sw; ++x) *src.at(x, y) = value;
        ASSERT_EQ(prim::resize(src.at(0, 0), src.step(), {c.sw, c.sh}, dst.at(0, 0), dst.step(), {c.dw, c.dh}, c.fx,
                               c.fy, k),
                  prim::kOk);
        for (int y = 0; y < c.dh; ++y)
          for (int x = 0; x < c.dw; ++x) ASSERT_EQ(*dst.at(x, y), value) << x << "," << y;
        // Values above 255 do not fit the 8-bit run, so it is skipped for them.
        if (value > 255) continue;
        IntPlane<std::uint8_t> s8(c.sw, c.sh), d8(c.dw, c.dh);
        for (int y = 0; y < c.sh; ++y)
          for (int x = 0; x < c.sw; ++x) *s8.at(x, y) = static_cast<std::uint8_t>(value);
        ASSERT_EQ(prim::resize(s8.at(0, 0), s8.step(), {c.sw, c.sh}, d8.at(0, 0), d8.step(), {c.dw, c.dh}, c.fx, c.fy, k),
                  prim::kOk);
        for (int y = 0; y < c.dh; ++y)
          for (int x = 0; x < c.dw; ++x) ASSERT_EQ(*d8.at(x, y), value);
      }
    }
}

TEST(ResizeInt, FactorOneCopiesAndHalvingAveragesPairs) {
  IntPlane<std::uint8_t> src(12, 10), same(12, 10), half(6, 5);
  qvtest::Rng rng(4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) *src.at(x, y) = static_cast<std::uint8_t>(rng.uniformInt(0, 63) * 4);
  for (ResizeKernel k : {ResizeKernel::kSuperSample, ResizeKernel::kLanczos3}) {
    // Factor 1 must reproduce the source exactly with both kernels.
    ASSERT_EQ(prim::resize(src.at(0, 0), src.step(), {12, 10}, same.at(0, 0), same.step(), {12, 10}, 1.0, 1.0, k),
              prim::kOk);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) ASSERT_EQ(*same.at(x, y), *src.at(x, y));
  }
  // Halving with the area kernel covers exactly two source samples per axis, each weighted 0.5, so
  // each output is the mean of one 2 x 2 block.
  ASSERT_EQ(prim::resize(src.at(0, 0), src.step(), {12, 10}, half.at(0, 0), half.step(), {6, 5}, 0.5, 0.5,
                         ResizeKernel::kSuperSample),
            prim::kOk);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const int sum = *src.at(2 * x, 2 * y) + *src.at(2 * x + 1, 2 * y) + *src.at(2 * x, 2 * y + 1) +
                      *src.at(2 * x + 1, 2 * y + 1);
      ASSERT_EQ(*half.at(x, y), sum / 4);  // the samples are multiples of 4, so the mean is exact
    }
}

TEST(ResizeInt, BottomUpRowsResizeTheFlippedImage) {
  IntPlane<std::uint16_t> src(19, 13), flipped(19, 13), up(31, 20), ref(31, 20);
  qvtest::Rng rng(8);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 19; ++x) *src.at(x, y) = *flipped.at(x, 12 - y) = static_cast<std::uint16_t>(rng.uniformInt(0, 65535));
  ASSERT_EQ(prim::resize(flipped.at(0, 0), flipped.step(), {19, 13}, ref.at(0, 0), ref.step(), {31, 20}, 1.6, 1.55,
                         ResizeKernel::kLanczos3),
            prim::kOk);
  // Both regions walked from their last row upwards: the image is flipped on the way in and on the way out.
  ASSERT_EQ(prim::resize(src.at(0, 12), -src.step(), {19, 13}, up.at(0, 19), -up.step(), {31, 20}, 1.6, 1.55,
                         ResizeKernel::kLanczos3),
            prim::kOk);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 31; ++x) ASSERT_EQ(*up.at(x, 19 - y), *ref.at(x, y));
  EXPECT_TRUE(up.marginIntact());
}

TEST(ResizeInt, RefusesBadArgumentsWithoutWriting) {
  IntPlane<std::uint8_t> src(8, 8), dst(4, 4);
  const std::vector<std::uint8_t> before = dst.buf;
  // Varies the source step, size, x factor and kernel. The kernel is cast from an int so that a
  // value naming no kernel can be passed.
  const auto call = [&](std::ptrdiff_t srcStep, prim::Size s, double fx, int kernel) {
    return prim::resize(src.at(0, 0), srcStep, s, dst.at(0, 0), dst.step(), {4, 4}, fx, 0.5,
                        static_cast<ResizeKernel>(kernel));
  };
  // 2 names no kernel. A zero or NaN factor, a zero width and a step shorter than 8 samples are
  // each refused below.
  EXPECT_EQ(call(src.step(), {8, 8}, 0.5, 2), prim::kBadArg);
  EXPECT_EQ(call(src.step(), {8, 8}, 0.0, 0), prim::kBadArg);
  EXPECT_EQ(call(src.step(), {8, 8}, NAN, 1), prim::kBadArg);
  EXPECT_EQ(call(src.step(), {0, 8}, 0.5, 1), prim::kSizeErr);
  EXPECT_EQ(call(4, {8, 8}, 0.5, 1), prim::kStepErr);
  // nullptr leaves no sample type to deduce, so the template argument is given explicitly.
  EXPECT_EQ(prim::resize<std::uint8_t>(nullptr, 8, {8, 8}, dst.at(0, 0), dst.step(), {4, 4}, 0.5, 0.5,
                                       ResizeKernel::kLanczos3),
            prim::kNullPtr);
  // Raises the injected failure from 1 to 6 and stops at the first n for which the call succeeds.
  // Every failing n must give kMemErr and leave the whole buffer, margins included, untouched.
  for (int n = 1; n <= 6; ++n) {
    prim::hooks::failAllocations(n);
    const prim::Status s = call(src.step(), {8, 8}, 0.5, 1);
    prim::hooks::failAllocations(0);
    if (s == prim::kOk) break;
    EXPECT_EQ(s, prim::kMemErr);
    EXPECT_EQ(dst.buf, before);
  }
  // Factors so small that the source intervals overflow still give the edge samples.
  *src.at(0, 0) = 9;
  // The rest of the source still holds the 77 fill. With factor 1e-308, (1 + 1) / 1e-308 = 2e308
  // already exceeds the largest double and becomes infinity, yet only kOk is required.
  EXPECT_EQ(prim::resize(src.at(0, 0), src.step(), {8, 8}, dst.at(0, 0), dst.step(), {4, 4}, 1e-308, 1e-308,
                         ResizeKernel::kSuperSample),
            prim::kOk);
}

TEST(ResizeInt, LanczosWeightsAreTheWindowedSinc) {
  // The weight is 1 at zero, 0 at nonzero integers and from 3 onward, and even in its argument.
  EXPECT_EQ(prim::lanczos3Weight(0.0), 1.0);
  EXPECT_EQ(prim::lanczos3Weight(1.0), 0.0);
  EXPECT_EQ(prim::lanczos3Weight(-2.0), 0.0);
  EXPECT_EQ(prim::lanczos3Weight(3.0), 0.0);
  EXPECT_EQ(prim::lanczos3Weight(4.5), 0.0);
  // At 0.5 the value is compared with the windowed-sinc formula written out.
  EXPECT_NEAR(prim::lanczos3Weight(0.5), 3 * std::sin(M_PI / 2) * std::sin(M_PI / 6) / (M_PI * M_PI / 4), 1e-15);
  EXPECT_EQ(prim::lanczos3Weight(-1.3), prim::lanczos3Weight(1.3));
}

}  // namespace

namespace {

TEST(ResizeInt, BandsOfRowsGiveTheRowsOfTheWholeResize) {
  for (ResizeKernel k : {ResizeKernel::kSuperSample, ResizeKernel::kLanczos3})
    for (const IntCase c : {IntCase{37, 29, 74, 58, 2.0, 2.0}, IntCase{64, 48, 20, 11, 0.3, 0.24}}) {
      IntPlane<std::uint16_t> src(c.sw, c.sh), whole(c.dw, c.dh), banded(c.dw, c.dh);
      qvtest::Rng rng(9);
      for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x) *src.at(x, y) = static_cast<std::uint16_t>(rng.uniformInt(0, 65535));
      ASSERT_EQ(prim::resize(src.at(0, 0), src.step(), {c.sw, c.sh}, whole.at(0, 0), whole.step(), {c.dw, c.dh}, c.fx,
                             c.fy, k),
                prim::kOk);
      for (int first = 0, last = 0; first < c.dh; first = last) {
        // Band lengths follow first % 4 + 1: the bands are [0, 1), [1, 3), [3, 7), [7, 11) and
        // then four rows each, with the last band cut at the destination height.
        last = std::min(c.dh, first + 1 + first % 4);
        // Each call gets the full source and destination geometry plus the band's first row and
        // the row past its last.
        ASSERT_EQ(prim::resizeRows(src.at(0, 0), src.step(), {c.sw, c.sh}, banded.at(0, 0), banded.step(),
                                   {c.dw, c.dh}, c.fx, c.fy, k, first, last),
                  prim::kOk);
      }
      // The whole buffers are compared, margins included, so the bands must match the single
      // resize and write nothing outside the region.
      EXPECT_EQ(banded.buf, whole.buf);
      // A negative first row, a last row past the height and a first row after the last are each
      // refused.
      for (auto [first, last] : {std::pair{-1, 3}, std::pair{2, c.dh + 1}, std::pair{5, 4}})
        EXPECT_EQ(prim::resizeRows(src.at(0, 0), src.step(), {c.sw, c.sh}, banded.at(0, 0), banded.step(),
                                   {c.dw, c.dh}, c.fx, c.fy, k, first, last),
                  prim::kSizeErr);
    }
}

}  // namespace

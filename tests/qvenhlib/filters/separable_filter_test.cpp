/*
 * Tests separableFilter_32f and separableFilter_16s, which run a row kernel and then a column
 * kernel over a strided region with one of the border types 0 to 3. It also tests gaussBlur_32f,
 * which blurs an IMG<float, 1> region in place and returns a radius. A brute-force reference built
 * on prim::borderIndex checks every border type over odd, even, oversized and one-sample shapes.
 * Other tests check in-place use, error codes that leave the destination unchanged, and the blur's
 * kernel lengths and edges left unfiltered.
 */
#include "qvenhlib/filters/separable_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "prim/border/border_index.h"
#include "prim/core/alloc.h"
#include "tests/support/filter_reference.h"
#include "tests/support/float_plane.h"
#include "tests/support/random_image.h"

using namespace qvenh;

namespace {

using qvtest::PaddedPlane;

// The anchor is the centre tap for odd lengths and the tap just left of centre for even ones:
// length 5 gives 2 and length 4 gives 1.
int anchorOf(int length) { return length % 2 == 1 ? (length - 1) / 2 : length / 2 - 1; }

// Brute force: the row pass into rows padded by the column kernel's reach (rows outside the image per the border
// type, a constant border giving rows of the value itself), then the column pass; `reduce` ends each pass.
template <class T, class K, class Reduce>
std::vector<T> reference(PaddedPlane<T>& src, const std::vector<K>& columnK, const std::vector<K>& rowK, int type,
                         T value, Reduce reduce) {
  const int w = src.width, h = src.height;
  const auto border = static_cast<prim::BorderType>(type);
  const int ar = anchorOf(static_cast<int>(rowK.size())), ac = anchorOf(static_cast<int>(columnK.size()));
  std::vector<T> rows(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (std::size_t k = 0; k < rowK.size(); ++k) {
        // A negative index from borderIndex stands for the constant border, so the reference uses
        // value there instead of a sample.
        const int j = prim::borderIndex(x - ar + static_cast<int>(k), w, border);
        sum += static_cast<double>(rowK[k]) * (j < 0 ? value : src.at(j, y));
      }
      // Reducing after the row pass stores the intermediate at output precision, as the filter
      // must do, before the column pass reads it.
      rows[static_cast<std::size_t>(y) * w + x] = reduce(sum);
    }
  std::vector<T> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (std::size_t k = 0; k < columnK.size(); ++k) {
        // The column pass applies the border rule again, now to the intermediate rows rather than
        // the source.
        const int j = prim::borderIndex(y - ac + static_cast<int>(k), h, border);
        sum += static_cast<double>(columnK[k]) * (j < 0 ? value : rows[static_cast<std::size_t>(j) * w + x]);
      }
      out[static_cast<std::size_t>(y) * w + x] = reduce(sum);
    }
  return out;
}

struct Shape {
  int width, height, columnLength, rowLength;
};
// Odd and even lengths, kernels longer than the image, single rows and columns.
const Shape kShapes[] = {{9, 7, 3, 5}, {8, 6, 4, 2}, {5, 4, 7, 9}, {1, 1, 3, 4}, {13, 1, 2, 5}, {1, 11, 6, 1},
                         {3, 2, 16, 17}};

TEST(SeparableFilterTest, FloatMatchesBruteForceInEveryBorderMode) {
  qvtest::Rng rng(11);
  for (const Shape& s : kShapes)
    for (int type = 0; type <= 3; ++type) {
      // The source margin holds -50 and the destination margin holds 77, so any read or write
      // outside the region would change the results or the count below.
      PaddedPlane<float> src(s.width, s.height, 3, -50.0f), dst(s.width, s.height, 2, 77.0f);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) src.at(x, y) = static_cast<float>(rng.uniform());
      std::vector<float> ck(static_cast<std::size_t>(s.columnLength)), rk(static_cast<std::size_t>(s.rowLength));
      for (float& k : ck) k = static_cast<float>(rng.uniform() - 0.3);
      for (float& k : rk) k = static_cast<float>(rng.uniform() - 0.3);
      const float value = 0.75f;
      ASSERT_EQ(separableFilter_32f(src.data(), src.stride, dst.data(), dst.stride, s.width, s.height, ck.data(),
                                    s.columnLength, rk.data(), s.rowLength, type, value),
                0);
      const auto ref = reference(src, ck, rk, type, value, [](double v) { return static_cast<float>(v); });
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
          ASSERT_NEAR(dst.at(x, y), ref[static_cast<std::size_t>(y) * s.width + x], 2e-5)
              << s.width << "x" << s.height << " lengths " << s.columnLength << "," << s.rowLength << " type "
              << type << " at " << x << "," << y;
      // Nothing written around the region.
      int touched = 0;
      for (float v : dst.buffer) touched += v == 77.0f ? 0 : 1;
      // Only region samples may differ from 77. Region results that happen to equal 77 are
      // subtracted from the expected count.
      EXPECT_EQ(touched, s.width * s.height - static_cast<int>(std::count(ref.begin(), ref.end(), 77.0f)));
    }
}

// With taps in -100 to 400 and samples within plus or minus 30000, each sum is an exact integer in
// a double. The reference truncates sum / divisor toward zero through int64 division and then
// saturates to int16, so each pass must match exactly.
TEST(SeparableFilterTest, SixteenBitPassesTruncateTheirQuotientsExactly) {
  qvtest::Rng rng(12);
  for (const Shape& s : kShapes)
    for (int type = 0; type <= 3; ++type) {
      PaddedPlane<std::int16_t> src(s.width, s.height, 2, 0), dst(s.width, s.height, 2, 77);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) src.at(x, y) = static_cast<std::int16_t>(rng.uniformInt(-30000, 30000));
      std::vector<std::int16_t> ck(static_cast<std::size_t>(s.columnLength)), rk(static_cast<std::size_t>(s.rowLength));
      for (auto& k : ck) k = static_cast<std::int16_t>(rng.uniformInt(-100, 400));
      for (auto& k : rk) k = static_cast<std::int16_t>(rng.uniformInt(-100, 400));
      const int divisor = rng.uniformInt(200, 900);
      const std::int16_t value = -1234;
      ASSERT_EQ(separableFilter_16s(src.data(), src.stride, dst.data(), dst.stride, s.width, s.height, ck.data(),
                                    s.columnLength, rk.data(), s.rowLength, type, value, divisor),
                0);
      const auto ref = reference(src, ck, rk, type, value, [divisor](double v) {
        return prim::saturate<std::int16_t>(static_cast<std::int64_t>(v) / divisor);
      });
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
          ASSERT_EQ(dst.at(x, y), ref[static_cast<std::size_t>(y) * s.width + x])
              << s.width << "x" << s.height << " type " << type << " at " << x << "," << y;
    }
}

// The same array serves as a 5-tap column kernel and, through its first 3 taps, as the row kernel.
// Filtering b onto itself must give exactly the buffer that filtering a into out gives.
TEST(SeparableFilterTest, InPlaceEqualsOutOfPlace) {
  PaddedPlane<float> a(20, 9, 1, 0.0f), b(20, 9, 1, 0.0f), out(20, 9, 1, 0.0f);
  qvtest::Rng rng(13);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) a.at(x, y) = b.at(x, y) = static_cast<float>(rng.uniform());
  const float k[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
  ASSERT_EQ(separableFilter_32f(a.data(), a.stride, out.data(), out.stride, 20, 9, k, 5, k, 3, 2, 0.0f), 0);
  ASSERT_EQ(separableFilter_32f(b.data(), b.stride, b.data(), b.stride, 20, 9, k, 5, k, 3, 2, 0.0f), 0);
  EXPECT_EQ(b.buffer, out.buffer);
}

// The return codes are -121 for a bad border type, -5 for a zero divisor or kernel length, -8 for
// a null source or kernel, -6 for a zero width, -14 for a stride of 8, and -9 when any of the
// first four allocations fails. After all of these, both destination buffers must be unchanged.
TEST(SeparableFilterTest, FailuresLeaveTheDestinationAlone) {
  PaddedPlane<float> src(6, 5, 1, 1.0f), dst(6, 5, 1, 3.0f);
  PaddedPlane<std::int16_t> s16(6, 5, 1, 1), d16(6, 5, 1, 3);
  const float k[3] = {1, 2, 1};
  const std::int16_t k16[3] = {1, 2, 1};
  const auto before = dst.buffer;
  const auto before16 = d16.buffer;
  auto run = [&](int type) {
    return separableFilter_32f(src.data(), src.stride, dst.data(), dst.stride, 6, 5, k, 3, k, 3, type, 0.0f);
  };
  EXPECT_EQ(run(4), -121);
  EXPECT_EQ(run(-1), -121);
  EXPECT_EQ(separableFilter_16s(s16.data(), s16.stride, d16.data(), d16.stride, 6, 5, k16, 3, k16, 3, 9, 0, 4), -121);
  EXPECT_EQ(separableFilter_16s(s16.data(), s16.stride, d16.data(), d16.stride, 6, 5, k16, 3, k16, 3, 1, 0, 0), -5);
  EXPECT_EQ(separableFilter_32f(nullptr, src.stride, dst.data(), dst.stride, 6, 5, k, 3, k, 3, 1, 0.0f), -8);
  EXPECT_EQ(separableFilter_32f(src.data(), src.stride, dst.data(), dst.stride, 6, 5, nullptr, 3, k, 3, 1, 0.0f), -8);
  EXPECT_EQ(separableFilter_32f(src.data(), src.stride, dst.data(), dst.stride, 0, 5, k, 3, k, 3, 1, 0.0f), -6);
  EXPECT_EQ(separableFilter_32f(src.data(), 8, dst.data(), dst.stride, 6, 5, k, 3, k, 3, 1, 0.0f), -14);
  EXPECT_EQ(separableFilter_32f(src.data(), src.stride, dst.data(), dst.stride, 6, 5, k, 0, k, 3, 1, 0.0f), -5);
  for (int nth = 1; nth <= 4; ++nth) {
    prim::hooks::failAllocations(nth);
    EXPECT_EQ(run(1), -9) << nth;
  }
  prim::hooks::failAllocations(0);
  EXPECT_EQ(dst.buffer, before);
  EXPECT_EQ(d16.buffer, before16);
}

// The blur as written out: the vertical taps over the rows the kernel fits, then the horizontal ones.
std::vector<double> blurReference(IMG<float, 1>& in, int lengthX, double sigmaX, int lengthY, double sigmaY) {
  // The reference works on the ROI only, reading through qvtest::at, and gives results in
  // row-major order with the ROI width.
  const int w = in.roiWidth, h = in.roiHeight;
  auto taps = [](int length, double sigma) {
    std::vector<double> t(static_cast<std::size_t>(length));
    double sum = 0;
    // Taps are centred at length / 2 and normalised to sum to 1, so they can be compared with the
    // filter's weights within 2e-6.
    for (int k = 0; k < length; ++k) sum += t[k] = std::exp(-0.5 * (k - length / 2) * (k - length / 2) / (sigma * sigma));
    for (double& v : t) v /= sum;
    return t;
  };
  std::vector<double> mid(static_cast<std::size_t>(w) * h), out(mid.size());
  const int ry = lengthY / 2, rx = lengthX / 2;
  const auto ty = taps(lengthY, sigmaY), tx = taps(lengthX, sigmaX);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = qvtest::at(in, x, y);
      // Rows closer than ry to the top or bottom, and every row when lengthY is 0, pass through
      // the vertical step unchanged.
      if (lengthY > 0 && y >= ry && y < h - ry) {
        v = 0;
        for (int k = 0; k < lengthY; ++k) v += ty[k] * qvtest::at(in, x, y - ry + k);
      }
      mid[static_cast<std::size_t>(y) * w + x] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = mid[static_cast<std::size_t>(y) * w + x];
      // The horizontal pass reads the vertically blurred plane, and columns closer than rx to an
      // edge keep their vertical result.
      if (lengthX > 0 && x >= rx && x < w - rx) {
        v = 0;
        for (int k = 0; k < lengthX; ++k) v += tx[k] * mid[static_cast<std::size_t>(y) * w + x - rx + k];
      }
      out[static_cast<std::size_t>(y) * w + x] = v;
    }
  return out;
}

// The returned radius is half the longer kernel length: lengths 5 and 7 give 3, and lengths 17 and
// 17 give 8. Small sigmas get length 0 on their axis, as 0.3 does for Y and 0.4 does for X, and
// that pass is skipped.
TEST(GaussBlurTest, LengthsRadiiAndValues) {
  struct Case {
    float sigmaX, sigmaY;
    int lengthX, lengthY, radius;
  };
  const Case cases[] = {{1.0f, 1.0f, 5, 7, 3},  {1.5f, 1.5f, 7, 9, 4}, {2.0f, 2.0f, 9, 11, 5},
                        {1.0f, 0.3f, 5, 0, 2},  {0.4f, 1.0f, 0, 7, 3}, {10.0f, 10.0f, 17, 17, 8},
                        {0.6f, 0.5f, 5, 5, 2}};
  for (const Case& c : cases) {
    auto image = qvtest::randomPlane(30, 23, 31);
    auto original = qvtest::randomPlane(30, 23, 31);
    EXPECT_EQ(gaussBlur_32f(image.get(), c.sigmaX, c.sigmaY), c.radius) << c.sigmaX << " " << c.sigmaY;
    const auto ref = blurReference(*original, c.lengthX, c.sigmaX, c.lengthY, c.sigmaY);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_NEAR(qvtest::at(*image, x, y), ref[y * 30 + x], 2e-6) << x << "," << y;
    EXPECT_TRUE(qvtest::marginIntact(*image));
  }
}

TEST(GaussBlurTest, SmallSigmasConstantsAndSmallImages) {
  auto image = qvtest::randomPlane(12, 9, 3), copy = qvtest::randomPlane(12, 9, 3);
  // A sigma of 0.4 on both axes gives zero-length kernels and radius 0, so the image stays
  // bit-identical.
  EXPECT_EQ(gaussBlur_32f(image.get(), 0.4f, 0.4f), 0);
  EXPECT_EQ(qvtest::maxAbsDiff(*image, *copy), 0.0f);
  auto flat = qvtest::makePlane(40, 33, [](int, int) { return 0.625f; });
  // Normalised taps keep a constant at 0.625 in every sample. The radius 6 comes from the longer
  // kernel of sigma 3.
  EXPECT_EQ(gaussBlur_32f(flat.get(), 3.0f, 2.0f), 6);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_NEAR(qvtest::at(*flat, x, y), 0.625f, 1e-6f);
  // Smaller than the kernels: nothing to filter, every sample kept.
  auto tiny = qvtest::randomPlane(4, 3, 5), tinyCopy = qvtest::randomPlane(4, 3, 5);
  // Sigma 10 means 17-tap kernels and radius 8, which do not fit anywhere in a 4 x 3 image. No
  // sample is filtered and the margins are untouched.
  EXPECT_EQ(gaussBlur_32f(tiny.get(), 10.0f, 10.0f), 8);
  EXPECT_EQ(qvtest::maxAbsDiff(*tiny, *tinyCopy), 0.0f);
  EXPECT_TRUE(qvtest::marginIntact(*tiny));
}

}  // namespace

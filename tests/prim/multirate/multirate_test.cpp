/*
 * Tests prim::decimatePairRows and decimatePairColumns, which filter one source with two filters
 * and keep every second output. It also tests prim::interpolatePairRows and
 * interpolatePairColumns, which upsample two inputs by zero stuffing, filter each, and sum the
 * results, optionally adding to the destination. The reference functions form the defining sums in
 * tap order, so float results are compared for exact equality. Padded planes make every step
 * differ from its width, and further tests cover a negative step and refusals that write nothing.
 */
#include "prim/multirate/multirate.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/random_image.h"

namespace {

using prim::Size;

constexpr int kTaps = 10;
// A 10-tap pair with zero taps, as the wavelet filters have.
const float kLow[kTaps] = {0.035f, 0.f, -0.088f, 0.234f, 0.760f, 0.588f, 0.f, -0.114f, 0.f, 0.f};
const float kHigh[kTaps] = {0.f, 0.f, -0.114f, 0.f, 0.588f, -0.760f, 0.234f, 0.088f, 0.f, -0.035f};

// A padded plane: `pad` floats of slack around and between rows, so steps differ from widths.
struct Plane {
  // width and height are the region size. stride is the row length in floats. data holds height +
  // 2 rows.
  int width, height, stride;
  std::vector<float> data;
  Plane(int w, int h, std::uint64_t seed, int pad = 7)
      : width(w),
        height(h),
        stride(w + pad),
        data(qvtest::randomSamples<float>(std::size_t(stride) * (h + 2), -1, 1, seed)) {}
  // The region origin is at row 1, column 3 of the padded data, leaving slack on every side.
  float* at(int x, int y) { return data.data() + std::ptrdiff_t(y + 1) * stride + x + 3; }
  // Byte step of one row of floats.
  std::ptrdiff_t step() const { return std::ptrdiff_t(stride) * 4; }
};

// The defining sums, written out plainly: taps in order, zero products included.
float decimated(const float* s, std::ptrdiff_t stride, int n, const float* h) {
  float acc = 0.f;
  bool first = true;
  for (int k = 0; k < kTaps; ++k) {
    const float v = h[k] * s[(2 * n + kTaps - 1 - k) * stride];
    // The sum starts from the first product rather than 0 + product, because 0.f + -0.f gives +0
    // and would change the sign of a zero result.
    acc = first ? v : acc + v;
    first = false;
  }
  return acc;
}

float interpolated(const float* c, std::ptrdiff_t stride, int t, const float* g) {
  float acc = 0.f;
  bool first = true;
  // Zero-stuffed stream u[2m] = c[m + 2] (the source starts 2 coefficients early): y[t] = sum g[k] u[t + 4 - k].
  for (int k = 0; k < kTaps; ++k) {
    const int i = t + 4 - k;
    // Odd positions of the stuffed stream are zero, and the test i % 2 == 0 also sends negative
    // odd i to zero. For t = 0, the taps k = 8, 4 and 0 read c[0], c[2] and c[4].
    const float u = i % 2 == 0 ? c[(i / 2 + 2) * stride] : 0.f;
    const float v = g[k] * u;
    acc = first ? v : acc + v;
    first = false;
  }
  return acc;
}

TEST(Multirate, DecimationMatchesDefiningSumAlongRowsAndColumns) {
  for (const Size dst : {Size{1, 1}, Size{3, 2}, Size{300, 4}, Size{17, 9}}) {
    // Row sources are 2W + 8 wide and column sources are 2H + 8 high, which is just enough for the
    // 10 taps.
    Plane rowsSrc(2 * dst.width + kTaps - 2, dst.height, 1), colsSrc(dst.width, 2 * dst.height + kTaps - 2, 2);
    Plane lo(dst.width, dst.height, 3), hi(dst.width, dst.height, 4);
    ASSERT_EQ(prim::decimatePairRows(rowsSrc.at(0, 0), rowsSrc.step(), lo.at(0, 0), lo.step(), hi.at(0, 0), hi.step(),
                                     dst, kLow, kHigh, kTaps),
              prim::kOk);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        // Along a row the samples are adjacent, so the reference stride is 1.
        ASSERT_EQ(*lo.at(x, y), decimated(rowsSrc.at(0, y), 1, x, kLow)) << x << "," << y;
        ASSERT_EQ(*hi.at(x, y), decimated(rowsSrc.at(0, y), 1, x, kHigh)) << x << "," << y;
      }
    // The column pass writes into the same lo and hi planes, overwriting the row results.
    ASSERT_EQ(prim::decimatePairColumns(colsSrc.at(0, 0), colsSrc.step(), lo.at(0, 0), lo.step(), hi.at(0, 0),
                                        hi.step(), dst, kLow, kHigh, kTaps),
              prim::kOk);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        ASSERT_EQ(*lo.at(x, y), decimated(colsSrc.at(x, 0), colsSrc.stride, y, kLow));
        ASSERT_EQ(*hi.at(x, y), decimated(colsSrc.at(x, 0), colsSrc.stride, y, kHigh));
      }
  }
}

TEST(Multirate, InterpolationMatchesZeroStuffedSumAndAccumulates) {
  for (const Size dst : {Size{2, 2}, Size{6, 4}, Size{600, 2}, Size{18, 10}}) {
    // For an even output width D, the largest stuffed index D + 2 reads c[D/2 + 3]. The source
    // therefore needs D/2 + 4 coefficients.
    const int extra = kTaps / 2 - 1;
    Plane ra(dst.width / 2 + extra, dst.height, 5), rb(dst.width / 2 + extra, dst.height, 6);
    Plane ca(dst.width, dst.height / 2 + extra, 7), cb(dst.width, dst.height / 2 + extra, 8);
    Plane out(dst.width, dst.height, 9);
    // Without accumulation, the output is the low-filtered ra plus the high-filtered rb, summed in
    // that order.
    ASSERT_EQ(prim::interpolatePairRows(ra.at(0, 0), ra.step(), rb.at(0, 0), rb.step(), out.at(0, 0), out.step(), dst,
                                        kLow, kHigh, kTaps, false),
              prim::kOk);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x)
        ASSERT_EQ(*out.at(x, y), interpolated(ra.at(0, y), 1, x, kLow) + interpolated(rb.at(0, y), 1, x, kHigh));
    // A copy of the row result, taken because the column call accumulates into the same plane.
    const Plane before = out;
    ASSERT_EQ(prim::interpolatePairColumns(ca.at(0, 0), ca.step(), cb.at(0, 0), cb.step(), out.at(0, 0), out.step(),
                                           dst, kLow, kHigh, kTaps, true),
              prim::kOk);
    for (int y = 0; y < dst.height; ++y)
      for (int x = 0; x < dst.width; ++x) {
        const float sum =
            interpolated(ca.at(x, 0), ca.stride, y, kLow) + interpolated(cb.at(x, 0), cb.stride, y, kHigh);
        // The index repeats at(x, y) on the copy: row y + 1, column x + 3.
        ASSERT_EQ(*out.at(x, y), before.data[std::size_t(y + 1) * before.stride + x + 3] + sum);
      }
  }
}

TEST(Multirate, NegativeStepsWalkRowsUpward) {
  const Size dst{5, 3};
  Plane src(dst.width, 2 * dst.height + kTaps - 2, 11);
  Plane lo(dst.width, dst.height, 12), hi(dst.width, dst.height, 13);
  // Index of the last source row (13 here). With a negative step, the columns are read from the
  // bottom up.
  const int last = 2 * dst.height + kTaps - 3;
  ASSERT_EQ(prim::decimatePairColumns(src.at(0, last), -src.step(), lo.at(0, 0), lo.step(), hi.at(0, 0), hi.step(), dst,
                                      kLow, kHigh, kTaps),
            prim::kOk);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x) EXPECT_EQ(*lo.at(x, y), decimated(src.at(x, last), -src.stride, y, kLow));
}

// Each case gives the expected status for decimation and for interpolation. Decimation accepts an
// odd output width and an odd tap count, but interpolation refuses them with kSizeErr and kBadArg.
// 33 taps are refused by both. A step of 8 bytes for 4-float rows gives kStepErr.
TEST(Multirate, RefusesBadArgumentsWithoutWriting) {
  std::vector<float> buf(4096, 3.f);
  float* p = buf.data();
  const float odd[3] = {1, 2, 3};
  struct Case {
    const char* what;
    const float* src;
    std::ptrdiff_t step;
    Size size;
    const float* filter;
    int taps;
    prim::Status decimation, interpolation;
  } cases[] = {
      {"null source", nullptr, 256, {4, 4}, kLow, kTaps, prim::kNullPtr, prim::kNullPtr},
      {"null filter", p, 256, {4, 4}, nullptr, kTaps, prim::kNullPtr, prim::kNullPtr},
      {"empty", p, 256, {0, 4}, kLow, kTaps, prim::kSizeErr, prim::kSizeErr},
      {"negative", p, 256, {4, -1}, kLow, kTaps, prim::kSizeErr, prim::kSizeErr},
      {"odd output width", p, 256, {5, 4}, kLow, kTaps, prim::kOk, prim::kSizeErr},
      {"odd taps", p, 256, {4, 4}, odd, 3, prim::kOk, prim::kBadArg},
      {"too many taps", p, 256, {4, 4}, kLow, 33, prim::kBadArg, prim::kBadArg},
      {"short step", p, 8, {4, 4}, kLow, kTaps, prim::kStepErr, prim::kStepErr},
  };
  for (const auto& c : cases) {
    float* out = p + 2048;
    // The same filter serves as both the low and the high filter. hi is written 64 floats after
    // lo.
    EXPECT_EQ(prim::decimatePairRows(c.src, c.step, out, c.step, out + 64, c.step, c.size, c.filter, c.filter, c.taps),
              c.decimation)
        << c.what;
    EXPECT_EQ(
        prim::interpolatePairRows(c.src, c.step, c.src, c.step, out, c.step, c.size, c.filter, c.filter, c.taps, false),
        c.interpolation)
        << c.what;
  }
  // Only the accepted calls wrote; a refused call leaves the buffer as it was.
  std::vector<float> fresh(4096, 3.f);
  const Size dst{4, 4};
  // A step of 8 bytes for 4 output columns is refused, and the fresh buffer must keep all its 3s.
  EXPECT_EQ(prim::decimatePairColumns(fresh.data(), 8, fresh.data() + 2048, 16, fresh.data() + 3000, 16, dst, kLow,
                                      kHigh, kTaps),
            prim::kStepErr);
  for (float v : fresh) ASSERT_EQ(v, 3.f);
}

}  // namespace

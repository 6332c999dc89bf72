/*
 * Tests the colour conversions. The float studio-swing RGB/YCbCr pair must equal, bit for bit, a
 * reference that forms each product in a scratch plane and adds the products in a fixed order,
 * with offsets of 0.0627451 and 0.5019608 times (hi - lo). The 16-bit four-sample form keeps
 * sample 0 and clamps to 0..32768. The YUV conversions between an interleaved record and three
 * planes write only a checked rectangle and refuse rectangles outside either image. The 16-bit
 * wrappers saturate, allocate empty destinations and zero the pixels outside the rectangle.
 * Sub-views whose rows are longer than their width are used throughout.
 */
#include "rklib/src/colour/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rklib/src/records/pimg_copy.h"
#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::subView;

// Whole-plane references: each product in a scratch plane, added in place, exactly as plane passes run.
void referenceRGB2YCbCr(std::vector<float>& r, std::vector<float>& g, std::vector<float>& b, float lo, float hi) {
  // With lo 0 and hi 255 the offsets are 16 and 128.
  const float oY = 0.0627451f * (hi - lo), oC = 0.5019608f * (hi - lo);
  const std::size_t n = r.size();
  std::vector<float> s0(n), s1(n), s2(n), t(n);
  // Float addition is not associative, so adding the products strictly in this order is what lets
  // the comparison be exact.
  const auto pass = [&](std::vector<float>& s, float c0, float c1, float c2, float o) {
    for (std::size_t i = 0; i < n; ++i) s[i] = c0 * r[i];
    for (std::size_t i = 0; i < n; ++i) t[i] = c1 * g[i];
    for (std::size_t i = 0; i < n; ++i) s[i] = s[i] + t[i];
    for (std::size_t i = 0; i < n; ++i) t[i] = c2 * b[i];
    for (std::size_t i = 0; i < n; ++i) s[i] = s[i] + t[i];
    for (std::size_t i = 0; i < n; ++i) s[i] = s[i] + o;
  };
  pass(s0, 0.257f, 0.504f, 0.098f, oY);
  pass(s1, -0.148f, -0.291f, 0.439f, oC);
  pass(s2, 0.439f, -0.368f, -0.071f, oC);
  // The inputs are replaced only after all three passes, because every pass reads the original r,
  // g and b.
  r = s0, g = s1, b = s2;
}

void referenceYCbCr2RGB(std::vector<float>& y, std::vector<float>& cb, std::vector<float>& cr, float lo, float hi) {
  const float oY = 0.0627451f * (hi - lo), oC = 0.5019608f * (hi - lo);
  const std::size_t n = y.size();
  // The inverse removes the offsets first, in place, before forming any product.
  for (std::size_t i = 0; i < n; ++i) y[i] = y[i] - oY, cb[i] = cb[i] - oC, cr[i] = cr[i] - oC;
  std::vector<float> s0(n), s1(n), s2(n), t(n);
  for (std::size_t i = 0; i < n; ++i) s0[i] = 1.164f * y[i];
  for (std::size_t i = 0; i < n; ++i) t[i] = 1.596f * cr[i];
  for (std::size_t i = 0; i < n; ++i) s0[i] = s0[i] + t[i];
  for (std::size_t i = 0; i < n; ++i) s1[i] = 1.164f * y[i];
  for (std::size_t i = 0; i < n; ++i) t[i] = 0.813f * cr[i];
  for (std::size_t i = 0; i < n; ++i) s1[i] = s1[i] - t[i];
  for (std::size_t i = 0; i < n; ++i) t[i] = 0.392f * cb[i];
  for (std::size_t i = 0; i < n; ++i) s1[i] = s1[i] - t[i];
  for (std::size_t i = 0; i < n; ++i) s2[i] = 1.164f * y[i];
  for (std::size_t i = 0; i < n; ++i) t[i] = 2.017f * cb[i];
  for (std::size_t i = 0; i < n; ++i) s2[i] = s2[i] + t[i];
  y = s0, cb = s1, cr = s2;
}

// planes 0, 1, 2 of a random 7 x 5 sub-view record and their values as vectors.
struct Planes {
  ScopedImg<PIMG3<float>> big;
  PIMG3<float> view;
  std::vector<float> v[3];
  Planes(double lo, double hi, std::uint64_t seed) {
    allocImg3_32f(big.get(), 10, 7);
    // The 7 x 5 view starts at (2,1) of a 10 x 7 allocation, so each row is shorter than the row
    // step.
    view = subView(*big, 2, 1, 7, 5);
    qvtest::Rng rng(seed);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          view.row(k, y)[x] = static_cast<float>(lo + (hi - lo) * rng.uniform());
          // v[k] holds the values in row-major order, at index y * 7 + x, which at() maps back.
          v[k].push_back(view.row(k, y)[x]);
        }
  }
  float at(int k, int i) const { return view.row(k, i / 7)[i % 7]; }
};

TEST(StudioSwing, FloatPlanesMatchThePlanePassOrderBitForBit) {
  // Inputs from -10 to 300 run past 0..255, and the result must still match the reference, which
  // has no clamp.
  Planes p(-10, 300, 5);
  ASSERT_EQ(RGB2YCbCr_32f_P3(&p.view, 0.f, 255.f), 1);
  referenceRGB2YCbCr(p.v[0], p.v[1], p.v[2], 0.f, 255.f);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 35; ++i) ASSERT_EQ(p.at(k, i), p.v[k][i]) << k << " " << i;

  Planes q(-5000, 40000, 6);
  // A nonzero lo shows that the offsets scale with hi - lo, here 32667.
  ASSERT_EQ(YCbCr2RGB_32f_P3(&q.view, 100.f, 32767.f), 1);
  referenceYCbCr2RGB(q.v[0], q.v[1], q.v[2], 100.f, 32767.f);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 35; ++i) ASSERT_EQ(q.at(k, i), q.v[k][i]) << k << " " << i;
}

TEST(StudioSwing, BlackAndWhiteLevelsOnTheByteScale) {
  ScopedImg<PIMG3<float>> p;
  allocImg3_32f(p.get(), 2, 1);
  for (int k = 0; k < 3; ++k) p->row(k, 0)[0] = 0.f, p->row(k, 0)[1] = 255.f;
  RGB2YCbCr_32f_P3(p.get(), 0.f, 255.f);
  EXPECT_NEAR(p->row(0, 0)[0], 16.f, 1e-4);
  EXPECT_NEAR(p->row(1, 0)[0], 128.f, 1e-4);
  EXPECT_NEAR(p->row(2, 0)[0], 128.f, 1e-4);
  // White gives 255 x (0.257 + 0.504 + 0.098) = 219.045, plus 16, which is 235.045; each chroma
  // coefficient set sums to 0, leaving 128.
  EXPECT_NEAR(p->row(0, 0)[1], 235.045f, 1e-3);
  EXPECT_NEAR(p->row(1, 0)[1], 128.f, 1e-3);
  EXPECT_NEAR(p->row(2, 0)[1], 128.f, 1e-3);
  p->row(0, 0)[0] = 16.f, p->row(1, 0)[0] = 128.f, p->row(2, 0)[0] = 128.f;
  YCbCr2RGB_32f_P3(p.get(), 0.f, 255.f);
  // 16, 128, 128 maps back to black on every channel.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->row(k, 0)[0], 0.f, 1e-4);
}

TEST(StudioSwing, RoundTripStaysWithinHalfALevelOfFullScale) {
  for (float hi : {255.f, 32767.f, 1.f}) {
    Planes p(0, hi, 11);
    RGB2YCbCr_32f_P3(&p.view, 0.f, hi);
    YCbCr2RGB_32f_P3(&p.view, 0.f, hi);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 35; ++i) EXPECT_NEAR(p.at(k, i), p.v[k][i], 0.5 / 255 * hi);
  }
}

TEST(StudioSwing, SixteenBitPixelsKeepSampleZeroAndStayInRange) {
  // Pixels of 4 samples in rows of 5 pixels, 3 of them used.
  std::vector<std::uint16_t> px(5 * 4 * 2, 0);
  // Sample 0 of each pixel holds a marker that must survive.
  for (int i = 0; i < 3; ++i) px[i * 4] = static_cast<std::uint16_t>(0xabc0 + i);
  px[1] = px[2] = px[3] = 32768;              // white
  px[5] = 0, px[6] = 0, px[7] = 0;            // black
  px[9] = 65535, px[10] = 0, px[11] = 65535;  // out of range in
  // Step 40 bytes is 20 samples, and only 3 pixels of row 0 are converted. The results fit an
  // offset scale of 32768: white gives 28147.7 + 2056 = 30204 with chroma 0.5019608 x 32768 =
  // 16448, and black gives Y 2056.
  ASSERT_EQ(RGB2YCbCr_16u_AC4(px.data(), 40, 3, 1), 1);
  EXPECT_EQ(px[1], 30204);
  EXPECT_EQ(px[2], 16448);
  EXPECT_EQ(px[3], 16448);
  EXPECT_EQ(px[5], 2056);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(px[i * 4], 0xabc0 + i);
  // Pixels 3 and 4 of row 0 and all of row 1 stay 0.
  for (int i = 12; i < 40; ++i) EXPECT_EQ(px[i], 0) << i;

  // Any Y, Cb, Cr goes back into 0..32768.
  qvtest::Rng rng(3);
  std::vector<std::uint16_t> ycc(64 * 4);
  for (auto& s : ycc) s = static_cast<std::uint16_t>(rng.uniformInt(0, 65535));
  const std::vector<std::uint16_t> before = ycc;
  // Step 64 bytes is 8 pixels of 4 samples; random inputs up to 65535 still come out at most
  // 32768.
  ASSERT_EQ(YCbCr2RGB_16u_AC4(ycc.data(), 8 * 8, 8, 8), 1);
  for (std::size_t i = 0; i < ycc.size(); ++i) {
    if (i % 4 == 0) {
      EXPECT_EQ(ycc[i], before[i]);
    } else {
      EXPECT_LE(ycc[i], 32768);
    }
  }
  // 62 bytes cannot hold 8 four-sample pixels, so the call is refused.
  EXPECT_EQ(RGB2YCbCr_16u_AC4(ycc.data(), 8 * 8 - 2, 8, 8), 0);  // short row step
  EXPECT_EQ(RGB2YCbCr_16u_AC4(nullptr, 64, 8, 8), 0);
  EXPECT_EQ(convertNone(ycc.data(), 64, 8, 8), 1);
}

TEST(StudioSwing, WhiteSixteenBitRoundTripReturnsWhite) {
  std::uint16_t px[4] = {7, 32768, 32768, 32768};
  RGB2YCbCr_16u_AC4(px, 8, 1, 1);
  YCbCr2RGB_16u_AC4(px, 8, 1, 1);
  EXPECT_EQ(px[0], 7);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(px[i], 32768, 32768 * 0.5 / 255);
}

// An interleaved float record of 8 x 8 and three planes of 8 x 8, all sub-views.
struct YuvPair {
  ScopedImg<PIMG<float>> bigC3;
  ScopedImg<PIMG3<float>> bigP3;
  PIMG<float> c3;
  PIMG3<float> p3;
  YuvPair() {
    allocImg(bigC3.get(), makeSize(10, 9), 3);
    allocImg3_32f(bigP3.get(), 11, 9);
    // Both views sit inside larger allocations at (1,1) and (2,1), so their row steps exceed their
    // widths.
    c3 = subView(*bigC3, 1, 1, 8, 8, 3);
    p3 = subView(*bigP3, 2, 1, 8, 8);
    qvtest::Rng rng(9);
    qvtest::fillRecord(c3, 3, [&](int, int, int) { return 255 * rng.uniform(); });
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p3.row(k, y)[x] = -1000.f - k;
  }
};

TEST(Yuv, RectangleMatchesThePlanePassOrderAndLeavesTheRestAlone) {
  YuvPair q;
  ASSERT_EQ(RGB2YUV_32f_C3P3R(&q.c3, &q.p3, ImgRect{2, 2, 3, 3}), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 2 && x < 5 && y >= 2 && y < 5;
      const float r = q.c3.row(y)[3 * x], g = q.c3.row(y)[3 * x + 1], b = q.c3.row(y)[3 * x + 2];
      // One scratch plane, scaled successively.
      float y0 = 0.299f * r, u0 = -0.147f * r, v0 = 0.615f * r;
      float s = 0.587f * g;
      y0 = y0 + s, s = s * -0.49233389f, u0 = u0 + s, s = s * 1.7820069f, v0 = v0 + s;
      s = 0.114f * b;
      y0 = y0 + s, s = s * 3.8245614f, u0 = u0 + s, s = s * -0.22935781f, v0 = v0 + s;
      // Only the 3 x 3 rectangle at (2,2) is written.
      EXPECT_EQ(q.p3.row(0, y)[x], in ? y0 : -1000.f);
      EXPECT_EQ(q.p3.row(1, y)[x], in ? u0 : -1001.f);
      EXPECT_EQ(q.p3.row(2, y)[x], in ? v0 : -1002.f);
    }
}

TEST(Yuv, RectanglesBeyondEitherImageOrWithNegativeFieldsWriteNothing) {
  YuvPair q;
  // In order: width past 8, height past 8, negative x, negative y, negative width, and an x for
  // which x + width overflows int.
  const ImgRect bad[] = {{0, 0, 9, 8},  {0, 1, 8, 8},  {-1, 0, 2, 2},
                         {0, -2, 2, 2}, {0, 0, -1, 2}, {0x7fffffff, 0, 2, 2}};
  for (const ImgRect& r : bad) {
    EXPECT_EQ(RGB2YUV_32f_C3P3R(&q.c3, &q.p3, r), 0);
    EXPECT_EQ(YUV2RGB_32f_P3C3R(&q.p3, &q.c3, r), 0);
  }
  EXPECT_EQ(q.p3.row(0, 0)[0], -1000.f);
  EXPECT_EQ(q.p3.row(2, 7)[7], -1002.f);
  // A whole-image rectangle then changes the last pixel, which the refused calls had left at its
  // marker.
  EXPECT_EQ(RGB2YUV_32f_C3P3R(&q.c3, &q.p3, ImgRect{0, 0, 8, 8}), 1);
  EXPECT_NE(q.p3.row(2, 7)[7], -1002.f);
}

TEST(Yuv, GreyHasNoChromaAndRoundTripsWithinHalfALevel) {
  YuvPair q;
  const std::vector<float> before(q.c3.data, q.c3.data + 24);
  // For grey 1, 1, 1 the Y coefficients sum to 1, while U's -0.147 - 0.289 + 0.436 and V's 0.615 -
  // 0.515 - 0.100 each sum to 0.
  q.c3.row(7)[21] = q.c3.row(7)[22] = q.c3.row(7)[23] = 1.f;
  ASSERT_EQ(RGB2YUV_32f_C3P3R(&q.c3, &q.p3, ImgRect{0, 0, 8, 8}), 1);
  EXPECT_NEAR(q.p3.row(0, 7)[7], 1.f, 1e-6);
  EXPECT_NEAR(q.p3.row(1, 7)[7], 0.f, 1e-6);
  EXPECT_NEAR(q.p3.row(2, 7)[7], 0.f, 1e-6);

  YuvPair out;
  ASSERT_EQ(YUV2RGB_32f_P3C3R(&q.p3, &out.c3, ImgRect{0, 0, 8, 8}), 1);
  for (int y = 0; y < 8; ++y)
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(out.c3.row(y)[i], q.c3.row(y)[i], 0.5);

  // With no chroma, every output channel equals Y exactly.
  q.p3.row(1, 0)[0] = 0.f, q.p3.row(2, 0)[0] = 0.f, q.p3.row(0, 0)[0] = 77.f;
  YUV2RGB_32f_P3C3R(&q.p3, &out.c3, ImgRect{0, 0, 1, 1});
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out.c3.row(0)[c], 77.f);
}

TEST(Yuv, SixteenBitWrappersSaturateAndZeroOutsideTheRectangle) {
  ScopedImg<PIMG3<short>> yuv;
  allocImg3_16s(yuv.get(), 3, 2);
  // The V values of 30000, -30000 and -5 push R past both 16-bit limits and onto a fraction.
  const short y0[6] = {30000, -30000, 100, 0, 100, 0};
  const short v0[6] = {30000, -30000, 0, 0, 0, -5};
  for (int i = 0; i < 6; ++i) {
    yuv->row(0, i / 3)[i % 3] = y0[i];
    yuv->row(1, i / 3)[i % 3] = 0;
    yuv->row(2, i / 3)[i % 3] = v0[i];
  }
  ScopedImg<PIMG<short>> rgb;
  allocImg(rgb.get(), makeSize(3, 2), 3);
  short* keep = rgb->data;
  ASSERT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), rgb.get(), ImgRect{0, 0, 3, 2}), 1);
  // The call writes into the existing allocation rather than replacing it.
  EXPECT_EQ(rgb->data, keep);
  EXPECT_EQ(rgb->row(0)[0], 32767);   // 30000 + 1.14 x 30000
  EXPECT_EQ(rgb->row(0)[3], -32768);  // -30000 - 1.14 x 30000
  EXPECT_EQ(rgb->row(1)[6], -6);      // -5 x 1.14 = -5.7

  ScopedImg<PIMG<unsigned short>> rgbU;
  const ImgRect whole{0, 0, 3, 2};
  // rgbU starts empty, and the call allocates it at the source size.
  ASSERT_EQ(YUV2RGB_16s16u_P3C3R(yuv.get(), rgbU.get(), whole), 1);
  EXPECT_EQ(rgbU->width, 3);
  EXPECT_EQ(rgbU->row(0)[0], 32767);
  EXPECT_EQ(rgbU->row(0)[3], 0);
  EXPECT_EQ(rgbU->row(1)[6], 0);  // -5.7 -> 0

  const ImgRect corner{1, 1, 2, 1};
  // The rectangle is passed by pointer; pixels outside it become 0, and pixel (1,1) gets R = Y =
  // 100.
  ASSERT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), rgb.get(), &corner), 1);
  EXPECT_EQ(rgb->row(0)[0], 0);
  EXPECT_EQ(rgb->row(1)[2], 0);
  EXPECT_EQ(rgb->row(1)[3], 100);
  // x 2 plus width 2 passes the 3-pixel width, so the call is refused and the previous output
  // stays.
  EXPECT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), rgb.get(), ImgRect{2, 0, 2, 1}), 0);
  EXPECT_EQ(rgb->row(1)[3], 100);
  EXPECT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), rgb.get(), nullptr), 0);

  // A destination of the right size whose rows are too short for three-sample pixels is refused, not overrun.
  short narrow[2 * 9] = {};
  PIMG<short> shortRows{narrow, 9, 3, 2};
  EXPECT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), &shortRows, whole), 0);
  // No sample of the narrow buffer was written.
  for (short v : narrow) EXPECT_EQ(v, 0);
}

TEST(Yuv, SixteenBitRoundTripsStayWithinHalfALevelOfFullScale) {
  ScopedImg<PIMG<unsigned short>> big;
  allocImg(big.get(), makeSize(12, 6), 3);
  // A 9 x 4 sub-view of 3-sample pixels at (2,1) of a 12 x 6 allocation, filled with values from 0
  // to 32767.
  const PIMG<unsigned short> rgb = subView(*big, 2, 1, 9, 4, 3);
  qvtest::Rng rng(21);
  qvtest::fillRecord(rgb, 3, [&](int, int, int) { return rng.uniformInt(0, 32767); });
  ScopedImg<PIMG3<short>> yuv;
  const ImgRect whole{0, 0, 9, 4};
  // yuv starts empty and is sized by the call to 9 wide.
  ASSERT_EQ(RGB2YUV_16u16s_C3P3R(&rgb, yuv.get(), &whole), 1);
  EXPECT_EQ(yuv->width, 9);
  ScopedImg<PIMG<unsigned short>> back;
  ASSERT_EQ(YUV2RGB_16s16u_P3C3R(yuv.get(), back.get(), whole), 1);
  ScopedImg<PIMG<short>> backS;
  ASSERT_EQ(YUV2RGB_16s_P3C3R(yuv.get(), backS.get(), whole), 1);
  // The in-place form on interleaved triples gives the same result.
  ScopedImg<PIMG<short>> triples;
  // This copy reports success with 0, unlike the converters' 1.
  ASSERT_EQ(copyImg_16s_P3C3(yuv.get(), triples.get()), 0);
  ASSERT_EQ(YUV2RGB_16s_C3IR(triples->data, triples->step, 9, 4), 1);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 27; ++i) {
      EXPECT_NEAR(back->row(y)[i], rgb.row(y)[i], 32767 * 0.5 / 255);
      EXPECT_EQ(backS->row(y)[i], static_cast<short>(back->row(y)[i]));
      EXPECT_EQ(triples->row(y)[i], backS->row(y)[i]);
    }
  // 9 pixels of 3 shorts need 54 bytes per row, so 53 is refused.
  EXPECT_EQ(YUV2RGB_16s_C3IR(triples->data, 9 * 6 - 1, 9, 4), 0);
}

}  // namespace

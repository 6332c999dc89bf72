/*
 * Tests three things: the RGB preview auto-level, the YCbCr auto-level with its five views, and
 * the plane and chroma helpers they build on. The gain is applied as an integer factor k in
 * eighths, and results round ties to even and saturate. The Rgb fixture puts a band of 0xee bytes
 * around every image, so any write outside the pixels is caught. Worked cases check exact byte
 * results for gains, spreads and offsets. Other cases check the refusals, bottom-up rows, and
 * allocation failures that leave the image unchanged.
 */
#include "rkdll/src/preview/autolevel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "qvrestore.h"
#include "tests/support/random_image.h"

using namespace rk;

namespace {

// An interleaved RGB image of w x h inside rows with 2 pixels of padding (0xee) on each side.
struct Rgb {
  // step counts 4 extra pixels per row (2 each side), and mem holds h + 2 rows: one padding row
  // above and one below.
  int w, h, step;
  std::vector<std::uint8_t> mem;
  Rgb(int width, int height) : w(width), h(height), step((width + 4) * 3), mem(step * (height + 2), 0xee) {}
  // Skips the top padding row and the 6 bytes of the two left padding pixels.
  std::uint8_t* pixels() { return mem.data() + step + 6; }
  std::uint8_t& at(int x, int y, int c) { return pixels()[y * step + 3 * x + c]; }
  void fill(int r, int g, int b) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y, 0) = r, at(x, y, 1) = g, at(x, y, 2) = b;
  }
  void random(std::uint64_t seed, int hi = 255) {
    qvtest::Rng rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) at(x, y, c) = static_cast<std::uint8_t>(rng.uniformInt(0, hi));
  }
  // Averages one channel over the image proper; the padding is not included.
  double channelMean(int c) {
    double s = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s += at(x, y, c);
    return s / (w * h);
  }
  // The inside region is rows 1..h and bytes 6..6 + 3w of each row; any other byte must still be
  // 0xee.
  bool paddingIntact() const {
    for (int y = 0; y < h + 2; ++y)
      for (int i = 0; i < step; ++i) {
        const bool inside = y >= 1 && y <= h && i >= 6 && i < 6 + 3 * w;
        if (!inside && mem[y * step + i] != 0xee) return false;
      }
    return true;
  }
};

// Traced with k = 12, i.e. × 1.5: 1 → 1.5 → 2, 3 → 4.5 → 4 and 5 → 7.5 → 8 (ties to even). 171 →
// 256.5 saturates to 255, 170 → 255 exactly, and 7 → 10.5 → 10.
TEST(PreviewAutoLevel, GainOfOneAndAHalfRoundsTiesToEvenAndSaturates) {
  Rgb img(4, 1);
  const std::uint8_t px[4][3] = {{1, 3, 5}, {171, 170, 0}, {100, 255, 7}, {2, 0, 0}};
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 3; ++c) img.at(x, 0, c) = px[x][c];
  const double m = std::max({img.channelMean(0), img.channelMean(1), img.channelMean(2)});
  // A target just above 1.5 m gives 8 x gain just above 12: k = 12.
  ASSERT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, 4, 1, static_cast<float>(1.5 * m + 0.01)), 1);
  const std::uint8_t expected[4][3] = {{2, 4, 8}, {255, 255, 0}, {150, 255, 10}, {3, 0, 0}};
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(img.at(x, 0, c), expected[x][c]) << x << "," << c;
  EXPECT_TRUE(img.paddingIntact());
}

TEST(PreviewAutoLevel, LeavesImagesAtOrAboveTheTargetAndGainsBelowNineEighths) {
  Rgb img(5, 3);
  img.random(1, 200);
  const std::vector<std::uint8_t> before = img.mem;
  const double m = std::max({img.channelMean(0), img.channelMean(1), img.channelMean(2)});
  // Targets at or below the largest channel mean, zero, negative, NaN and minus infinity leave the
  // image unchanged. So does m × 1.12, because 8 × 1.12 = 8.96 floors to k = 8, which is × 1. All
  // of these still return 1.
  for (float target : {static_cast<float>(m), static_cast<float>(m * 0.5), 0.f, -5.f, static_cast<float>(m * 1.12),
                       std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, 5, 3, target), 1);
    EXPECT_EQ(img.mem, before) << target;
  }
}

// Every target here asks for more than the cap, so each one ends at the same factor, k = 250.
TEST(PreviewAutoLevel, HugeAndInfiniteTargetsGiveTheLargestFactor) {
  for (float target : {std::numeric_limits<float>::infinity(), 1e30f, std::numeric_limits<float>::max(), 100.f}) {
    Rgb img(3, 2);
    img.fill(0, 0, 0);
    img.at(2, 1, 0) = 1;  // mean 1/6: 100 / (1/6) is far above 250 / 8
    img.at(2, 1, 1) = 2;
    ASSERT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, 3, 2, target), 1);
    EXPECT_EQ(img.at(2, 1, 0), 31);  // 1 x 250 / 8 = 31.25
    EXPECT_EQ(img.at(2, 1, 1), 62);  // 62.5, ties to even
    EXPECT_EQ(img.at(0, 0, 0), 0);
  }
  // An all-black image has mean 0. The call still returns 1 and leaves every byte, padding
  // included, as it was.
  Rgb black(4, 4);
  black.fill(0, 0, 0);
  const std::vector<std::uint8_t> before = black.mem;
  EXPECT_EQ(qvPreviewAutoLevel(black.pixels(), black.step, 4, 4, 100.f), 1);
  EXPECT_EQ(black.mem, before);
}

// Step 11 is below 4 × 3 = 12 bytes, a width of INT_MAX cannot fit the step, and -11 fails the
// same size check for bottom-up rows. Views outside 0..4 are refused too, even with a valid image.
TEST(PreviewAutoLevel, RefusesBadImagesWithoutTouchingThem) {
  Rgb img(4, 3);
  img.random(2, 50);
  const std::vector<std::uint8_t> before = img.mem;
  EXPECT_EQ(qvPreviewAutoLevel(nullptr, img.step, 4, 3, 200.f), 0);
  EXPECT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, 0, 3, 200.f), 0);
  EXPECT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, 4, -1, 200.f), 0);
  EXPECT_EQ(qvPreviewAutoLevel(img.pixels(), 11, 4, 3, 200.f), 0);
  EXPECT_EQ(qvPreviewAutoLevel(img.pixels(), img.step, INT_MAX, 1, 200.f), 0);
  for (int view : {0, 1, 2, 3, 4}) {
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(nullptr, img.step, 4, 3, view, 200), 0);
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 4, 0, view, 200), 0);
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), -11, 4, 3, view, 200), 0);
  }
  for (int view : {-1, 5, INT_MIN}) EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 4, 3, view, 200), 0);
  EXPECT_EQ(img.mem, before);
}

// up holds the rows of down in reverse order. It is passed as a pointer to its last row with a
// negative step, so both calls see the same image from top to bottom. The results must match row
// for row, and the padding must stay intact.
TEST(PreviewAutoLevel, BottomUpRowsLevelLikeTopDownRows) {
  Rgb down(6, 4), up(6, 4);
  down.random(3, 120);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) up.pixels()[(3 - y) * up.step + i] = down.pixels()[y * down.step + i];
  ASSERT_EQ(qvPreviewAutoLevel(down.pixels(), down.step, 6, 4, 180.f), 1);
  ASSERT_EQ(qvPreviewAutoLevel(up.pixels() + 3 * up.step, -up.step, 6, 4, 180.f), 1);
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i) EXPECT_EQ(up.pixels()[(3 - y) * up.step + i], down.pixels()[y * down.step + i]);
  EXPECT_TRUE(up.paddingIntact());
  for (int view = 1; view <= 4; ++view) {
    ASSERT_EQ(qvRGB2YCbCrAutoLevel(down.pixels(), down.step, 6, 4, view, 60), 1);
    ASSERT_EQ(qvRGB2YCbCrAutoLevel(up.pixels() + 3 * up.step, -up.step, 6, 4, view, 60), 1);
    for (int y = 0; y < 4; ++y)
      for (int i = 0; i < 18; ++i)
        EXPECT_EQ(up.pixels()[(3 - y) * up.step + i], down.pixels()[y * down.step + i]) << view;
    EXPECT_TRUE(up.paddingIntact());
  }
}

// Column 5 lies outside the width of 5, so it keeps 128. Targets 0 and -3 return 0 and leave the
// levelled 120 in place.
TEST(AutoLevelPlane, UniformMidGreyWithTargetFifteenBecomesOneHundredTwenty) {
  std::vector<std::uint8_t> plane(6 * 3, 128);
  EXPECT_EQ(autoLevelPlane(plane.data(), 6, 5, 3, 15), 1);  // 5 of 6 columns
  for (int i = 0; i < 18; ++i) EXPECT_EQ(plane[i], i % 6 == 5 ? 128 : 120) << i;
  EXPECT_EQ(autoLevelPlane(plane.data(), 6, 5, 3, 0), 0);
  EXPECT_EQ(autoLevelPlane(plane.data(), 6, 5, 3, -3), 0);
  EXPECT_EQ(plane[0], 120);
}

// A gain of 2 / (1 + spread) reaches 9/8 when the spread is 7/9 ≈ 0.78. Below that spread k is at
// least 9; above it k floors to 8, which leaves the plane unchanged.
TEST(AutoLevelPlane, TargetTwoStretchesOnlyBelowASpreadOfAboutPointSevenNine) {
  // 25 of 100 samples at 131: spread 0.75, gain 2 / 1.75 = 1.143, k = 9, offset 128 - 113 = 15.
  std::vector<std::uint8_t> plane(100, 128);
  for (int i = 0; i < 25; ++i) plane[4 * i] = 131;
  ASSERT_EQ(autoLevelPlane(plane.data(), 10, 10, 10, 2), 1);
  EXPECT_EQ(plane[0], 130);  // 116 x 9 / 8 = 130.5, ties to even
  EXPECT_EQ(plane[1], 127);  // 113 x 9 / 8 = 127.125
  // 20 samples at 124: spread 0.8 below 128, gain 1.11: unchanged.
  std::vector<std::uint8_t> wide(100, 128);
  // 20 samples 4 below 128 give a spread of 80 / 100 = 0.8. The gain is 2 / 1.8 ≈ 1.11, and 8 ×
  // 1.11 = 8.89 floors to k = 8.
  for (int i = 0; i < 20; ++i) wide[5 * i] = 124;
  const std::vector<std::uint8_t> before = wide;
  ASSERT_EQ(autoLevelPlane(wide.data(), 10, 10, 10, 2), 1);
  EXPECT_EQ(wide, before);
}

// Only the parts above 128 count: Cb gives (8 + 8) / 4 = 4, and Cr, which lies all below 128,
// gives 0. One factor is then applied to both planes, which is why cr[0] moves too.
TEST(AutoLevelChroma, OneFactorFromThePartsAboveMidGrey) {
  // Cb reaches 4 above 128 on average, Cr only below: spread 4, target 20 gives gain 4, k 32, offset 96.
  std::vector<std::uint8_t> cb(4, 136), cr(4, 100);
  cb[0] = cb[1] = 128;
  ASSERT_EQ(autoLevelChroma(cb.data(), cr.data(), 2, 2, 2, 20), 1);
  EXPECT_EQ(cb[0], 128);
  EXPECT_EQ(cb[2], 160);  // (136 - 96) x 4
  EXPECT_EQ(cr[0], 16);   // (100 - 96) x 4
  // Target 0 is refused with 0.
  EXPECT_EQ(autoLevelChroma(cb.data(), cr.data(), 2, 2, 2, 0), 0);
}

// View 0 with target 1 changes nothing. For grey, the Cb weights -9699 - 19071 + 28770 sum to 0,
// so view 3 gives 128 in every channel.
TEST(YCbCrAutoLevel, ViewZeroWithTargetOneAndViewThreeOfGrey) {
  Rgb img(5, 2);
  img.random(4);
  const std::vector<std::uint8_t> before = img.mem;
  EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 5, 2, 0, 1), 1);
  EXPECT_EQ(img.mem, before);

  Rgb grey(5, 2);
  grey.fill(77, 77, 77);
  EXPECT_EQ(qvRGB2YCbCrAutoLevel(grey.pixels(), grey.step, 5, 2, 3, 1), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(grey.at(x, y, c), 128);
  EXPECT_TRUE(grey.paddingIntact());
}

// Every channel of every pixel gets the same value, 130; the padding stays intact.
TEST(YCbCrAutoLevel, ViewTwoOfNeutralGreyIsTheGreyOfMidLuma) {
  Rgb grey(7, 3);
  grey.fill(40, 40, 40);
  EXPECT_EQ(qvRGB2YCbCrAutoLevel(grey.pixels(), grey.step, 7, 3, 2, 2), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(grey.at(x, y, c), 130);
  EXPECT_TRUE(grey.paddingIntact());
}

// With target 1, views 1, 3 and 4 write one plane value into all three channels. Luma uses + 16,
// and both chroma planes use + 128, each with 16-bit fixed-point weights and the rounding term
// 32768.
TEST(YCbCrAutoLevel, GreyViewsCarryTheFixedPointPlanes) {
  Rgb src(6, 3);
  src.random(5);
  for (int view : {1, 3, 4}) {
    Rgb img = src;
    ASSERT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 6, 3, view, 1), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) {
        const int r = src.at(x, y, 0), g = src.at(x, y, 1), b = src.at(x, y, 2);
        const int v = view == 1   ? ((16843 * r + 33030 * g + 6423 * b + 32768) >> 16) + 16
                      : view == 3 ? ((-9699 * r - 19071 * g + 28770 * b + 32768) >> 16) + 128
                                  : ((28770 * r - 24117 * g - 4653 * b + 32768) >> 16) + 128;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(img.at(x, y, c), v) << view;
      }
  }
  // Luma view levelled: the grey image's mean is raised by k / 8.
  Rgb img = src;
  ASSERT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 6, 3, 1, 250), 1);
  Rgb grey = src;
  ASSERT_EQ(qvRGB2YCbCrAutoLevel(grey.pixels(), grey.step, 6, 3, 1, 1), 1);
  ASSERT_EQ(qvPreviewAutoLevel(grey.pixels(), grey.step, 6, 3, 250.f), 1);
  EXPECT_EQ(img.mem, grey.mem);
}

// INT_MAX and INT_MIN must return 1 in every view, without overflow writing past the image.
TEST(YCbCrAutoLevel, LargestTargetsStayDefined) {
  for (int view = 0; view <= 4; ++view) {
    Rgb img(4, 4);
    img.random(6 + view);
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 4, 4, view, INT_MAX), 1);
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 4, 4, view, INT_MIN), 1);
    EXPECT_TRUE(img.paddingIntact());
  }
}

// failAllocations(1) fails the first allocation, which the test title calls the work planes. Views
// 1..4 must return 0 and leave the image as it was. View 0 is not tried here.
TEST(YCbCrAutoLevel, ReportsZeroAndLeavesPixelsWhenWorkPlanesCannotBeHad) {
  Rgb img(8, 8);
  img.random(7);
  const std::vector<std::uint8_t> before = img.mem;
  for (int view = 1; view <= 4; ++view) {
    prim::hooks::failAllocations(1);
    EXPECT_EQ(qvRGB2YCbCrAutoLevel(img.pixels(), img.step, 8, 8, view, 100), 0);
    prim::hooks::failAllocations(0);
    EXPECT_EQ(img.mem, before);
  }
}

}  // namespace

/*
 * Checks the 8-bit RGB to YCbCr conversion and its inverse against a fixed-point reference. The
 * reference divides a sum by 65536, rounds half up, adds an offset and clamps to 0..255. A Grid
 * covers the RGB cube in steps of 5, laid out as a 52-wide image of 2704 rows. The inverse test
 * builds the same kind of grid over plane values. Other tests round-trip the grid, pass null
 * planes and short steps, and use four-sample pixels whose colour samples start at index 0 or 1.
 */
#include "prim/colour/ycbcr601.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using prim::Size;

// floor(v / 65536 + 1/2) in exact arithmetic, then the offset and the 0..255 clamp.
int reference(long long sum, int offset) {
  // Dividing by 65536 is exact in double for sums of this size. Example: 98304 gives 1.5, +0.5
  // floors to 2, and offset 16 makes 18. -98304 gives -1.5, +0.5 floors to -1, so ties go toward
  // plus infinity.
  const long long v = static_cast<long long>(std::floor(static_cast<double>(sum) / 65536.0 + 0.5)) + offset;
  return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Every R, G, B on a grid of step 5 (and 255), as one image of 52 x 52 rows of 52 pixels.
struct Grid {
  static constexpr int kN = 52;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kN * kN * kN * 3);
  Grid() {
    for (int i = 0; i < kN * kN * kN; ++i) {
      // The index splits into three base-52 digits: R varies fastest, then G, then B.
      const int v[3] = {i % kN, i / kN % kN, i / (kN * kN)};
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<std::uint8_t>(v[c] == kN - 1 ? 255 : 5 * v[c]);
    }
  }
  // Width kN and height kN * kN give exactly kN^3 = 140608 pixels, one for each grid point.
  Size size() const { return Size{kN, kN * kN}; }
};

TEST(YCbCr601, ForwardMatchesTheFixedPointFormulaRoundedHalfUp) {
  Grid g;
  const int n = Grid::kN * Grid::kN * Grid::kN;
  std::vector<std::uint8_t> planes(3 * n);
  std::uint8_t* const dst[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  // The RGB step is 52 * 3 bytes and each plane's step is 52 bytes, so neither image has row
  // padding.
  ASSERT_EQ(prim::rgbToYCbCr601(g.rgb.data(), Grid::kN * 3, dst, Grid::kN, g.size()), prim::kOk);
  for (int i = 0; i < n; ++i) {
    const long long r = g.rgb[3 * i], gr = g.rgb[3 * i + 1], b = g.rgb[3 * i + 2];
    ASSERT_EQ(dst[0][i], reference(16843 * r + 33030 * gr + 6423 * b, 16)) << i;
    ASSERT_EQ(dst[1][i], reference(-9699 * r - 19071 * gr + 28770 * b, 128)) << i;
    ASSERT_EQ(dst[2][i], reference(28770 * r - 24117 * gr - 4653 * b, 128)) << i;
  }
  // Black gets only the offsets. White gives Y = 56296 * 255 / 65536 ≈ 219.04, rounded to 219,
  // plus 16 = 235. Both chroma coefficient rows sum to zero, so grey pixels keep Cb and Cr at 128.
  EXPECT_EQ(dst[0][0], 16);
  EXPECT_EQ(dst[1][0], 128);
  EXPECT_EQ(dst[0][n - 1], 235);
  EXPECT_EQ(dst[1][n - 1], 128);
  EXPECT_EQ(dst[2][n - 1], 128);
}

TEST(YCbCr601, InverseRoundsHalfUpAndSaturates) {
  // Every Y, Cb, Cr on a grid of step 5.
  const int n = Grid::kN * Grid::kN * Grid::kN;
  std::vector<std::uint8_t> planes(3 * n), rgb(3 * n);
  for (int i = 0; i < n; ++i) {
    // Plane 0 varies fastest. Values below 16 or above 235 drive the results outside 0..255, which
    // exercises the clamp.
    planes[i] = static_cast<std::uint8_t>(5 * (i % Grid::kN));
    planes[n + i] = static_cast<std::uint8_t>(5 * (i / Grid::kN % Grid::kN));
    planes[2 * n + i] = static_cast<std::uint8_t>(5 * (i / (Grid::kN * Grid::kN)));
  }
  const std::uint8_t* const src[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  ASSERT_EQ(prim::yCbCr601ToRgb(src, Grid::kN, rgb.data(), Grid::kN * 3, Size{Grid::kN, Grid::kN * Grid::kN}),
            prim::kOk);
  for (int i = 0; i < n; ++i) {
    // Example: Y = 0 with Cr = 128 gives l = -1220512, and l alone already rounds below zero, so
    // the result clamps.
    const long long l = 76282LL * (src[0][i] - 16), cb = src[1][i] - 128, cr = src[2][i] - 128;
    ASSERT_EQ(rgb[3 * i], reference(l + 104593 * cr, 0)) << i;
    ASSERT_EQ(rgb[3 * i + 1], reference(l - 25689 * cb - 53279 * cr, 0)) << i;
    ASSERT_EQ(rgb[3 * i + 2], reference(l + 132184 * cb, 0)) << i;
  }
}

TEST(YCbCr601, RoundTripStaysWithinTwoLevels) {
  Grid g;
  const int n = Grid::kN * Grid::kN * Grid::kN;
  std::vector<std::uint8_t> planes(3 * n), back(3 * n);
  std::uint8_t* const dst[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
  ASSERT_EQ(prim::rgbToYCbCr601(g.rgb.data(), Grid::kN * 3, dst, Grid::kN, g.size()), prim::kOk);
  const std::uint8_t* const src[3] = {dst[0], dst[1], dst[2]};
  ASSERT_EQ(prim::yCbCr601ToRgb(src, Grid::kN, back.data(), Grid::kN * 3, g.size()), prim::kOk);
  int worst = 0;
  // This is the worst absolute error over every sample. Rounding in each direction can add up to
  // two levels.
  for (int i = 0; i < 3 * n; ++i) worst = std::max(worst, std::abs(back[i] - g.rgb[i]));
  EXPECT_LE(worst, 2);
}

TEST(YCbCr601, RefusesMissingPlanesWithoutWriting) {
  std::uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  std::uint8_t y[2] = {7, 7}, cb[2] = {7, 7};
  std::uint8_t* const dst[3] = {y, cb, nullptr};
  // One null plane, and then a null plane array, are both refused before anything is written, as
  // the check on y[0] shows.
  EXPECT_EQ(prim::rgbToYCbCr601(rgb, 6, dst, 2, Size{2, 1}), prim::kNullPtr);
  EXPECT_EQ(prim::rgbToYCbCr601(rgb, 6, nullptr, 2, Size{2, 1}), prim::kNullPtr);
  EXPECT_EQ(y[0], 7);
  const std::uint8_t* const src[3] = {y, cb, cb};
  // An RGB step of 5 bytes is shorter than 2 pixels * 3 samples, so the call fails and rgb stays
  // untouched.
  EXPECT_EQ(prim::yCbCr601ToRgb(src, 2, rgb, 5, Size{2, 1}), prim::kStepErr);
  EXPECT_EQ(rgb[0], 1);
}

// Four-sample pixels give the three-sample results from their colour samples and leave the other sample alone.
TEST(YCbCr601, FourSampleLayoutsMatchThreeSamplePixels) {
  Grid g;
  const int n = Grid::kN * Grid::kN * Grid::kN;
  std::vector<std::uint8_t> planes3(3 * n), planes4(3 * n), back3(3 * n);
  std::uint8_t* const dst3[3] = {planes3.data(), planes3.data() + n, planes3.data() + 2 * n};
  std::uint8_t* const dst4[3] = {planes4.data(), planes4.data() + n, planes4.data() + 2 * n};
  ASSERT_EQ(prim::rgbToYCbCr601(g.rgb.data(), Grid::kN * 3, dst3, Grid::kN, g.size()), prim::kOk);
  const std::uint8_t* const src3[3] = {dst3[0], dst3[1], dst3[2]};
  ASSERT_EQ(prim::yCbCr601ToRgb(src3, Grid::kN, back3.data(), Grid::kN * 3, g.size()), prim::kOk);
  for (int first : {0, 1}) {
    std::vector<std::uint8_t> px(4 * n);
    for (int i = 0; i < n; ++i) {
      // The non-colour sample is index 3 when colours start at 0, and index 0 when they start at
      // 1. It holds i * 13 truncated to a byte as a marker.
      px[4 * i + (first == 0 ? 3 : 0)] = static_cast<std::uint8_t>(i * 13);
      for (int c = 0; c < 3; ++c) px[4 * i + first + c] = g.rgb[3 * i + c];
    }
    // The last two arguments are samples per pixel and the index of the first colour sample.
    ASSERT_EQ(prim::rgbToYCbCr601(px.data(), Grid::kN * 4, dst4, Grid::kN, g.size(), 4, first), prim::kOk);
    EXPECT_EQ(planes4, planes3);
    ASSERT_EQ(prim::yCbCr601ToRgb(src3, Grid::kN, px.data(), Grid::kN * 4, g.size(), 4, first), prim::kOk);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(px[4 * i + (first == 0 ? 3 : 0)], static_cast<std::uint8_t>(i * 13)) << i;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(px[4 * i + first + c], back3[3 * i + c]) << i;
    }
  }
  // Colours starting at 1 in a three-sample pixel, or at 2 in a four-sample pixel, leave fewer
  // than three samples for them, so both calls return kChannelErr.
  EXPECT_EQ(prim::rgbToYCbCr601(g.rgb.data(), Grid::kN * 3, dst4, Grid::kN, g.size(), 3, 1), prim::kChannelErr);
  EXPECT_EQ(prim::yCbCr601ToRgb(src3, Grid::kN, back3.data(), Grid::kN * 4, g.size(), 4, 2), prim::kChannelErr);
}

}  // namespace

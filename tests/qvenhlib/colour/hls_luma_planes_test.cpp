/*
 * Tests the in-place conversion of three float planes between RGB and HLS, and the weighted sum of
 * RGB into a luma plane. Single pixels are checked against printed values, random planes make a
 * round trip, and mismatched or missing planes must be refused. A helper confirms that nothing
 * outside each plane's region is written. The conversions return 1 on success and 0 on refusal.
 */
#include "qvenhlib/colour/hls_luma_planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

using Plane = std::unique_ptr<GIMG<float>>;

// One pixel's three channels: RGB or HLS depending on the direction of the conversion.
struct Pixel {
  float a, b, c;
};

// Converts one pixel through 2 x 3 planes whose centre sample is the pixel, the others left zero.
Pixel convert(Pixel in, int (*fn)(IMG<float, 1>* const*)) {
  Plane p[3] = {qvtest::makePlane(2, 3, [&](int x, int y) { return x == 1 && y == 1 ? in.a : 0.0f; }),
                qvtest::makePlane(2, 3, [&](int x, int y) { return x == 1 && y == 1 ? in.b : 0.0f; }),
                qvtest::makePlane(2, 3, [&](int x, int y) { return x == 1 && y == 1 ? in.c : 0.0f; })};
  IMG<float, 1>* planes[3] = {p[0].get(), p[1].get(), p[2].get()};
  EXPECT_EQ(fn(planes), 1);
  // The margin checks catch any write outside the 2 × 3 region, so the zero neighbours also guard
  // the edges.
  for (auto& plane : p) EXPECT_TRUE(qvtest::marginIntact(*plane));
  return {qvtest::at(*p[0], 1, 1), qvtest::at(*p[1], 1, 1), qvtest::at(*p[2], 1, 1)};
}

TEST(HlsPlanesTest, PrintedConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    // Hue, lightness and saturation, in that order. Hue is a fraction of a full turn, so green is
    // 1/3.
    Pixel rgb, hls;
  };
  const Case cases[] = {
      {"grey", {0.3f, 0.3f, 0.3f}, {0.0f, 0.3f, 0.0f}},
      {"red", {1, 0, 0}, {0.0f, 0.5f, 1.0f}},
      {"green", {0, 1, 0}, {1.0f / 3, 0.5f, 1.0f}},
      {"blue", {0, 0, 1}, {2.0f / 3, 0.5f, 1.0f}},
      {"light magenta", {1.0f, 0.5f, 1.0f}, {5.0f / 6, 0.75f, 1.0f}},
      {"dark orange", {0.4f, 0.2f, 0.0f}, {1.0f / 12, 0.2f, 1.0f}},
      // Outside [0, 1]: clamped before converting (no division by zero); NaN counts as 0.
      {"bright", {1.5f, 1.5f, 0.5f}, {1.0f / 6, 0.75f, 1.0f}},
      {"negative", {-0.5f, nan, 0.2f}, {2.0f / 3, 0.1f, 1.0f}},
  };
  for (const Case& c : cases) {
    const Pixel hls = convert(c.rgb, rgbToHlsPlanes);
    EXPECT_NEAR(hls.a, c.hls.a, 1e-6) << c.what;
    EXPECT_NEAR(hls.b, c.hls.b, 1e-6) << c.what;
    EXPECT_NEAR(hls.c, c.hls.c, 1e-6) << c.what;
  }
  const Pixel green = convert({1.0f / 3, 0.5f, 1.0f}, hlsToRgbPlanes);
  EXPECT_NEAR(green.a, 0.0f, 1e-6);
  EXPECT_NEAR(green.b, 1.0f, 1e-6);
  EXPECT_NEAR(green.c, 0.0f, 1e-6);
  // Lightness 1.2 is above 1, and the result is white whatever the hue and saturation.
  const Pixel white = convert({0.3f, 1.2f, 0.7f}, hlsToRgbPlanes);
  EXPECT_NEAR(white.a, 1.0f, 1e-6);
  EXPECT_NEAR(white.b, 1.0f, 1e-6);
  EXPECT_NEAR(white.c, 1.0f, 1e-6);
}

TEST(HlsPlanesTest, RoundTripReturnsTheColour) {
  Plane p[3] = {qvtest::randomPlane(31, 17, 1), qvtest::randomPlane(31, 17, 2), qvtest::randomPlane(31, 17, 3)};
  // Built with the same seeds as p, so q is an untouched copy of the input to compare against.
  Plane q[3] = {qvtest::randomPlane(31, 17, 1), qvtest::randomPlane(31, 17, 2), qvtest::randomPlane(31, 17, 3)};
  IMG<float, 1>* planes[3] = {p[0].get(), p[1].get(), p[2].get()};
  ASSERT_EQ(rgbToHlsPlanes(planes), 1);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 31; ++x)
      for (auto& plane : p) {
        EXPECT_GE(qvtest::at(*plane, x, y), 0.0f);
        EXPECT_LE(qvtest::at(*plane, x, y), 1.0f);
      }
  ASSERT_EQ(hlsToRgbPlanes(planes), 1);
  // The round trip must return every channel to within 2e-6 of the original.
  for (int c = 0; c < 3; ++c) EXPECT_LT(qvtest::maxAbsDiff(*p[c], *q[c]), 2e-6f) << c;
}

TEST(HlsPlanesTest, MismatchedPlanesAreRefused) {
  // The third plane is one column narrower, which must make the conversion fail before any plane
  // is touched.
  Plane p[3] = {qvtest::randomPlane(8, 8, 1), qvtest::randomPlane(8, 8, 2), qvtest::randomPlane(7, 8, 3)};
  Plane q = qvtest::randomPlane(8, 8, 1);
  IMG<float, 1>* planes[3] = {p[0].get(), p[1].get(), p[2].get()};
  EXPECT_EQ(rgbToHlsPlanes(planes), 0);
  // The first plane must equal its copy exactly, so a refused call writes nothing.
  EXPECT_EQ(qvtest::maxAbsDiff(*p[0], *q), 0.0f);
  IMG<float, 1>* missing[3] = {p[0].get(), nullptr, p[1].get()};
  EXPECT_EQ(hlsToRgbPlanes(missing), 0);
}

TEST(LumaPlanesTest, WeightsInSinglePrecisionOverTheLumaRegion) {
  auto r = qvtest::randomPlane(12, 9, 1), g = qvtest::randomPlane(12, 9, 2), b = qvtest::randomPlane(12, 9, 3);
  // The luma plane is 2 columns narrower than the inputs, and only its own 10 × 9 region is
  // filled.
  auto y = qvtest::makePlane(10, 9, [](int, int) { return 5.0f; });
  rgbPlanesToLuma(r.get(), g.get(), b.get(), y.get());
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 10; ++i) {
      // The expected sum is built in float, in the same order of additions, so the comparison can
      // be exact.
      const float t = 0.299f * qvtest::at(*r, i, j) + 0.587f * qvtest::at(*g, i, j);
      EXPECT_EQ(qvtest::at(*y, i, j), t + 0.114f * qvtest::at(*b, i, j));
    }
  EXPECT_TRUE(qvtest::marginIntact(*y));
  auto big = qvtest::makePlane(13, 9, [](int, int) { return 5.0f; });
  // Every input must cover the luma plane. Here the 13-wide plane exceeds the 12-wide inputs, so
  // the 5.0 fill must survive.
  rgbPlanesToLuma(r.get(), g.get(), b.get(), big.get());  // r is smaller than y: nothing written
  EXPECT_EQ(qvtest::at(*big, 0, 0), 5.0f);
  auto white = qvtest::makePlane(4, 4, [](int, int) { return 1.0f; });
  rgbPlanesToLuma(white.get(), white.get(), white.get(), big.get());
  EXPECT_EQ(qvtest::at(*big, 0, 0), 5.0f);
}

}  // namespace

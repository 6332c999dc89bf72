/*
 * Checks the 3x3 Gaussian filters for 8-bit, 16-bit and the Y output of a three-plane source
 * against a per-pixel reference: the 1-2-1 by 1-2-1 mask, divided by 16 with halves rounded to
 * even and saturated. Destinations start filled with a marker. The checks require the interior to
 * match the reference, and the one-pixel outer ring, anything past the source size and the padding
 * to keep the marker.
 */
#include "rklib/src/multiframe/interior_gauss.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "prim/core/saturate.h"
#include "tests/support/filter_reference.h"
#include "tests/support/marked_planes.h"
#include "tests/support/pimg_samples.h"

using namespace rklib;

namespace {

using qvtest::MarkedPlane;
using qvtest::MarkedPlanes;

// The weights w[r+1]*w[c+1] form 1 2 1 / 2 4 2 / 1 2 1, which sums to 16. The caller must keep (x,
// y) at least one pixel inside every source edge.
template <class T>
T gaussAt(const PIMG<T>& s, int x, int y) {
  const int w[3] = {1, 2, 1};
  std::int64_t sum = 0;
  for (int r = -1; r <= 1; ++r)
    for (int c = -1; c <= 1; ++c) sum += w[r + 1] * w[c + 1] * s.row(y + r)[x + c];
  return prim::saturate<T>(qvtest::divideHalfEven(sum, 16));
}

template <class T>
void expectInteriorGauss(const PIMG<T>& src, MarkedPlane<T>& dst) {
  const int w = src.width, h = src.height;
  for (int y = 0; y < dst.view.height; ++y)
    for (int x = 0; x < dst.view.width; ++x) {
      // Interior is judged by the source size, not the destination's.
      const bool interior = x >= 1 && y >= 1 && x < w - 1 && y < h - 1;
      ASSERT_EQ(dst.at(x, y), interior ? gaussAt(src, x, y) : T(qvtest::kPlaneMarker)) << x << "," << y;
    }
  EXPECT_TRUE(dst.paddingIntact());
}

TEST(Gauss3x3Interior, MatchesTheRoundedMaskAndLeavesTheOuterRing) {
  // d8 is one column wider than s8, so column 13 (the source's last) and column 14 (past the
  // source) must both keep the marker.
  MarkedPlane<unsigned char> s8(14, 9), d8(15, 9);
  qvtest::fillRandom(s8.view, 0, 256, 1);
  EXPECT_EQ(gauss3x3_8u(&s8.view, &d8.view), 1);
  expectInteriorGauss(s8.view, d8);

  MarkedPlane<short> s16(11, 10), d16(11, 10);
  qvtest::fillRandom(s16.view, -32768, 32768, 2);
  EXPECT_EQ(gauss3x3_16s(&s16.view, &d16.view), 1);
  expectInteriorGauss(s16.view, d16);

  MarkedPlanes<unsigned char> s3(10, 8);
  qvtest::fillRandom3(s3.view, 0, 256, 3);
  MarkedPlane<unsigned char> dY(10, 8);
  EXPECT_EQ(gauss3x3_8uP3Y(&s3.view, &dY.view), 1);
  // The Y result is compared with a reference built from plane 0 of the three-plane source alone.
  expectInteriorGauss(s3.plane(0), dY);
}

TEST(Gauss3x3Interior, HalvesRoundToEven) {
  // A single 8 on 0 gives 8 x 4 / 16 = 2 at the centre and 8 x 2 / 16 = 1 beside it; 8 x 1 / 16 = 0.5 -> 0.
  MarkedPlane<short> src(5, 5), dst(5, 5);
  qvtest::fillRecord(src.view, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 8 : 0; });
  gauss3x3_16s(&src.view, &dst.view);
  EXPECT_EQ(dst.at(2, 2), 2);
  EXPECT_EQ(dst.at(1, 2), 1);
  EXPECT_EQ(dst.at(1, 1), 0);
  qvtest::fillRecord(src.view, 1, [](int x, int y, int) { return x == 2 && y == 2 ? -24 : 0; });
  gauss3x3_16s(&src.view, &dst.view);
  EXPECT_EQ(dst.at(1, 1), -2);  // -1.5 -> -2
}

TEST(Gauss3x3Interior, RefusesSmallDestinationsAndSkipsSourcesWithoutInterior) {
  // An 8x7 destination is one row short of the 8x8 source, so the call returns 0 and writes
  // nothing.
  MarkedPlane<unsigned char> src(8, 8), small(8, 7);
  const auto before = small.all();
  EXPECT_EQ(gauss3x3_8u(&src.view, &small.view), 0);
  EXPECT_EQ(small.all(), before);
  MarkedPlanes<unsigned char> src3(8, 8);
  MarkedPlane<unsigned char> narrow(7, 8);
  EXPECT_EQ(gauss3x3_8uP3Y(&src3.view, &narrow.view), 0);
  // A 2-wide or 2-high source has no interior pixel: the call still returns 1 but leaves the 9x9
  // destination exactly as it was.
  for (const auto& size : {std::pair{2, 9}, std::pair{9, 2}}) {
    MarkedPlane<short> tiny(size.first, size.second), dst(9, 9);
    const auto untouched = dst.all();
    EXPECT_EQ(gauss3x3_16s(&tiny.view, &dst.view), 1);
    EXPECT_EQ(dst.all(), untouched);
  }
}

}  // namespace

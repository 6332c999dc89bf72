/*
 * Checks the field clamps on three-plane 8-bit frames. For each pixel of a rectangle, the
 * destination's plane-0 value is compared with two source pixels: the one at the same place and
 * its right neighbour (H) or lower neighbour (V). If the value lies outside their range, all three
 * planes are replaced by the pixel that gives the bound it crossed. A per-pixel reference is
 * compared over whole planes, and a one-pixel case pins down which pixel wins on equal plane-0
 * values.
 */
#include "rklib/src/multiframe/line_clamps.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/multiframe_images.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::TestFrame;
using u8 = unsigned char;

// Gathers the three plane values at (x, y) as ints so that whole pixels can be compared and
// copied.
std::array<int, 3> pixel(const PIMG3<u8>& f, int x, int y) {
  return {f.row(0, y)[x], f.row(1, y)[x], f.row(2, y)[x]};
}

// The clamp written per pixel from its definition.
void referenceClamp(const PIMG3<u8>& src, PIMG3<u8>& dst, int x, int y, int width, int rows, int dx, int dy) {
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < width; ++j) {
      const auto s1 = pixel(src, x + j, y + r), s2 = pixel(src, x + j + dx, y + r + dy);
      // On equal lumas, lo is s1 and hi is s2, so a value below takes the first pixel and a value
      // above takes the second.
      const auto lo = s1[0] <= s2[0] ? s1 : s2;
      const auto hi = s1[0] <= s2[0] ? s2 : s1;
      const int yd = dst.row(0, y + r)[x + j];
      // Only a strictly lower or higher plane-0 value triggers a copy; a value on or between the
      // bounds leaves the destination pixel alone.
      const auto* take = yd < lo[0] ? &lo : (yd > hi[0] ? &hi : nullptr);
      if (take != nullptr)
        for (int k = 0; k < 3; ++k) dst.row(k, y + r)[x + j] = static_cast<u8>((*take)[k]);
    }
}

TEST(LineClamps, BothDirectionsMatchThePerPixelDefinition) {
  for (int vertical = 0; vertical < 2; ++vertical)
    for (int seed = 0; seed < 6; ++seed) {
      const int W = 15, H = 9;
      TestFrame<u8> src(W, H), dst(W, H), want(W, H);
      src.random(0, 256, seed * 3 + 1);
      dst.random(0, 256, seed * 3 + 2);
      // want uses dst's seed, so both start identical and only the clamp can make them differ.
      want.random(0, 256, seed * 3 + 2);
      // Equal lumas in a few places.
      src.view.row(0, 3)[4] = src.view.row(0, 4)[4];
      src.view.row(0, 3)[5] = src.view.row(0, 3)[6];
      // The rectangle covers columns 2 to 12 and rows 1 to 6, so the extra neighbour column 13 or
      // row 7 still lies inside the 15x9 frame.
      const int x = 2, y = 1, width = 11, rows = 6;
      if (vertical)
        fieldClampV_8uP3(&src.view, &dst.view, x, y, width, rows);
      else
        fieldClampH_8uP3(&src.view, &dst.view, x, y, width, rows);
      referenceClamp(src.view, want.view, x, y, width, rows, vertical ? 0 : 1, vertical ? 1 : 0);
      // Whole planes are compared, so pixels outside the rectangle must also be unchanged.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.ref()[k].v, want.ref()[k].v) << vertical << " " << seed;
      EXPECT_TRUE(dst.marginIntact());
    }
}

TEST(LineClamps, EqualLumasTakeTheFirstNeighbourBelowAndTheSecondAbove) {
  TestFrame<u8> src(1, 2), dst(1, 1);
  src.view.row(0, 0)[0] = 100, src.view.row(1, 0)[0] = 1, src.view.row(2, 0)[0] = 2;
  // Both source pixels have luma 100. 90 lies below, so the first pixel (1, 2) is taken; 110 lies
  // above, so the second (3, 4) is taken.
  src.view.row(0, 1)[0] = 100, src.view.row(1, 1)[0] = 3, src.view.row(2, 1)[0] = 4;
  dst.view.row(0, 0)[0] = 90;
  fieldClampV_8uP3(&src.view, &dst.view, 0, 0, 1, 1);
  EXPECT_EQ(pixel(dst.view, 0, 0), (std::array<int, 3>{100, 1, 2}));
  dst.view.row(0, 0)[0] = 110;
  fieldClampV_8uP3(&src.view, &dst.view, 0, 0, 1, 1);
  EXPECT_EQ(pixel(dst.view, 0, 0), (std::array<int, 3>{100, 3, 4}));
}

}  // namespace

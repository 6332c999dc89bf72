/*
 * Tests replicateBorder, which overwrites the outer rows and columns of a region with the nearest
 * inner samples, and copyBorder, which copies only those outer stripes between regions. Both
 * refuse counts that leave no inner area or that are negative.
 */
#include "prim/border/replicate_border.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReplicateBorder, RowsFirstThenColumnsSoCornersTakeTheInnerCorner) {
  const int w = 7;
  const int h = 6;
  const int stride = 9;  // a sub-view: the two extra samples per row must stay untouched
  std::vector<float> v(stride * h, -1.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[y * stride + x] = float(10 * y + x);
  // After the channel count 1 come the counts 1, 2, 2, 1, which leave the inner area from (2, 1)
  // to (5, 3).
  ASSERT_EQ(prim::replicateBorder(v.data(), stride * 4, {w, h}, 1, 1, 2, 2, 1), prim::kOk);
  auto at = [&](int x, int y) { return v[y * stride + x]; };
  EXPECT_EQ(at(0, 0), 12.0f);  // inner top-left corner (2, 1)
  EXPECT_EQ(at(6, 5), 35.0f);  // inner bottom-right corner (5, 3)
  EXPECT_EQ(at(1, 2), 22.0f);
  EXPECT_EQ(at(6, 2), 25.0f);
  EXPECT_EQ(at(3, 4), 33.0f);
  EXPECT_EQ(at(3, 2), 23.0f);
  for (int y = 0; y < h; ++y) EXPECT_EQ(at(7, y), -1.0f);
}

TEST(ReplicateBorder, ThreeChannelPixelsMoveAsWholes) {
  std::vector<float> v = {0, 0, 0, 1, 2, 3, 0, 0, 0};
  // With three channels, the middle pixel is copied whole one pixel to each side.
  ASSERT_EQ(prim::replicateBorder(v.data(), 36, {3, 1}, 3, 0, 0, 1, 1), prim::kOk);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

TEST(ReplicateBorder, RefusesCountsThatLeaveNoInnerSample) {
  std::vector<float> v(16, 5.0f);
  // Two rows at the top and two at the bottom of a height of 4 leave none inside; a negative count
  // gives kBadArg.
  EXPECT_EQ(prim::replicateBorder(v.data(), 16, {4, 4}, 1, 2, 2, 0, 0), prim::kSizeErr);
  EXPECT_EQ(prim::replicateBorder(v.data(), 16, {4, 4}, 1, -1, 0, 0, 0), prim::kBadArg);
}

}  // namespace

namespace {

TEST(CopyBorder, CopiesTheStripesOfABottomUpRegionOnly) {
  // 5 x 4 regions inside 8-sample rows, addressed bottom-up.
  std::vector<std::int16_t> src(8 * 4), dst(8 * 4, -1);
  for (int i = 0; i < 32; ++i) src[i] = static_cast<std::int16_t>(i);
  const std::ptrdiff_t step = -16;
  // src + 24 is the last memory row and region row 0, and -16 bytes moves one 8-sample row up.
  // With counts 1, 0, 2, 1 the copied stripes are region row 0, columns 0 and 1, and column 4.
  EXPECT_EQ(prim::copyBorder(src.data() + 24, step, dst.data() + 24, step, prim::Size{5, 4}, 1, 0, 2, 1), prim::kOk);
  for (int row = 0; row < 4; ++row)  // memory row; region row 3 - row
    for (int x = 0; x < 8; ++x) {
      const int y = 3 - row;
      const bool copied = x < 5 && (y < 1 || x < 2 || x >= 4);
      EXPECT_EQ(dst[row * 8 + x], copied ? src[row * 8 + x] : -1) << x << "," << y;
    }
  const auto before = dst;
  EXPECT_EQ(prim::copyBorder(src.data(), 16, dst.data(), 16, prim::Size{5, 4}, 5, 0, 0, 0), prim::kSizeErr);
  EXPECT_EQ(prim::copyBorder(src.data(), 16, dst.data(), 16, prim::Size{5, 4}, 0, 0, -1, 0), prim::kBadArg);
  EXPECT_EQ(prim::copyBorder<std::int16_t>(nullptr, 16, dst.data(), 16, prim::Size{5, 4}, 1, 1, 1, 1), prim::kNullPtr);
  EXPECT_EQ(dst, before);
}

}  // namespace

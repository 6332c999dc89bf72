/*
 * Checks the single-channel float border helpers on planes filled with 10·y + x, so each expected
 * value names its source row and column. It covers replicating copies into larger, equal and
 * smaller destinations, copying only the border stripes, and refilling the border of a strided
 * buffer from its inner edge.
 */
#include "qvenhlib/border_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void fill(IMG<float, 1>& img, float base) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = base + float(10 * y + x);
}

TEST(BorderCopy, CopyReplicateRepeatsLastColumnAndRow) {
  GIMG<float> src(4, 3), dst(7, 5);
  fill(src, 0);
  // Source 4 × 3 into 7 × 5: destination (6, 4) clamps to source (3, 2), so the expected value is
  // 23.
  EXPECT_EQ(copyReplicate_32f_C1R(&src, &dst), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.row(y)[x], float(10 * std::min(y, 2) + std::min(x, 3)));
}

TEST(BorderCopy, CopyReplicateCropsAndCopies) {
  GIMG<float> src(6, 5), same(6, 5), small(3, 2), wide(8, 3), tall(4, 7);
  fill(src, 0);
  copyReplicate_32f_C1R(&src, &same);
  copyReplicate_32f_C1R(&src, &small);
  copyReplicate_32f_C1R(&src, &wide);
  copyReplicate_32f_C1R(&src, &tall);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(same.row(y)[x], src.row(y)[x]);
  EXPECT_EQ(small.row(1)[2], 12.0f);
  // Row 2 exists in the source, and column 7 clamps to the last column 5, giving 25.
  EXPECT_EQ(wide.row(2)[7], 25.0f);
  EXPECT_EQ(tall.row(6)[3], 43.0f);
}

TEST(BorderCopy, CopyBorderCopiesOnlyTheStripes) {
  GIMG<float> src(6, 5), dst(6, 5);
  fill(src, 0);
  fill(dst, 100);
  copyBorder_32f_C1R(&src, &dst, 0, 0, 0, 0);
  EXPECT_EQ(dst.row(0)[0], 100.0f);
  copyBorder_32f_C1R(&src, &dst, 1, 1, 2, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool border = y < 1 || y >= 4 || x < 2 || x >= 5;
      EXPECT_EQ(dst.row(y)[x], border ? src.row(y)[x] : 100.0f + float(10 * y + x));
    }
}

TEST(BorderCopy, FillBorderRepeatsTheInnerEdge) {
  const int stride = 8;
  std::vector<float> v(stride * 5, -1.0f);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) v[y * stride + x] = float(10 * y + x);
  // The step is in bytes (8 floats × 4). The left width is 2 and the other three widths are 1, so
  // corner (0, 0) takes inner pixel (2, 1) = 12 and (5, 4) takes (4, 3) = 34.
  fillBorder_32f_C1IR(v.data(), stride * 4, 6, 5, 1, 1, 2, 1);
  EXPECT_EQ(v[0], 12.0f);
  EXPECT_EQ(v[4 * stride + 5], 34.0f);
  EXPECT_EQ(v[2 * stride + 0], 22.0f);
  EXPECT_EQ(v[2 * stride + 5], 24.0f);
  // Column 6 lies in the padding past the width of 6 and must keep its -1.
  EXPECT_EQ(v[2 * stride + 6], -1.0f);
}

}  // namespace

/*
 * Tests borderIndex, which maps a position off a line of samples to one on it for each BorderType,
 * or to -1 for kConstant. It also tests isBorderType and borderedRow, which writes a row padded on
 * both sides.
 */
#include "prim/border/border_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BorderIndex, EveryModeOnAShortLine) {
  // Positions -7 .. 9 of a line of three samples.
  const std::vector<int> constant = {-1, -1, -1, -1, -1, -1, -1, 0, 1, 2, -1, -1, -1, -1, -1, -1, -1};
  const std::vector<int> replicate = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2};
  const std::vector<int> mirror = {0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2};
  const std::vector<int> wrap = {2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
  for (int i = -7; i <= 9; ++i) {
    EXPECT_EQ(prim::borderIndex(i, 3, prim::BorderType::kConstant), constant[i + 7]) << i;
    EXPECT_EQ(prim::borderIndex(i, 3, prim::BorderType::kReplicate), replicate[i + 7]) << i;
    EXPECT_EQ(prim::borderIndex(i, 3, prim::BorderType::kMirror), mirror[i + 7]) << i;
    EXPECT_EQ(prim::borderIndex(i, 3, prim::BorderType::kWrap), wrap[i + 7]) << i;
  }
  for (int i = -4; i <= 4; ++i) {
    EXPECT_EQ(prim::borderIndex(i, 1, prim::BorderType::kMirror), 0);
    EXPECT_EQ(prim::borderIndex(i, 1, prim::BorderType::kWrap), 0);
  }
  EXPECT_TRUE(prim::isBorderType(3));
  EXPECT_FALSE(prim::isBorderType(4));
  EXPECT_FALSE(prim::isBorderType(-1));
}

TEST(BorderIndex, BorderedRowPadsBothSides) {
  const float row[4] = {1, 2, 3, 4};
  float out[10];
  // out + 3 is the first interior sample, and the three left padding samples go before it, into
  // out[0..2].
  prim::borderedRow(row, 4, 3, 3, prim::BorderType::kMirror, 0.0f, out + 3);
  EXPECT_EQ(std::vector<float>(out, out + 10), (std::vector<float>{3, 2, 1, 1, 2, 3, 4, 4, 3, 2}));
  prim::borderedRow(row, 4, 3, 3, prim::BorderType::kConstant, 9.0f, out + 3);
  EXPECT_EQ(std::vector<float>(out, out + 10), (std::vector<float>{9, 9, 9, 1, 2, 3, 4, 9, 9, 9}));
}

}  // namespace

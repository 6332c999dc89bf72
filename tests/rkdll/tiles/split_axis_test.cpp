/*
 * Tests splitting an image axis into overlapping tiles. splitAxis returns the tile count and sets
 * the tile length and step, and nextTileOrigin walks the origins and returns -1 after the last
 * one. tileCount multiplies two axes' counts into a result wider than int. The walk must agree
 * with the count, reach the end of the axis and keep neighbouring tiles overlapping, up to lengths
 * near INT_MAX.
 */
#include "rkdll/src/tiles/split_axis.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rk;

namespace {

constexpr float kOverlap = 0.08203125f;

// Origins start at 0, and a negative return ends the walk.
std::vector<int> walk(int length, int tileLength, int step) {
  std::vector<int> origins{0};
  for (int o = nextTileOrigin(0, tileLength, step, length); o >= 0; o = nextTileOrigin(o, tileLength, step, length))
    origins.push_back(o);
  return origins;
}

TEST(SplitAxis, TableOfLengths) {
  struct Case {
    int length, count, tile, step;
  } cases[] = {{101, 1, 104, 104},  {60, 1, 60, 60},     {767, 1, 768, 768},  {768, 2, 420, 384},
               {1000, 2, 544, 500}, {1409, 2, 768, 704}, {1410, 3, 512, 450}, {1522, 3, 512, 506},
               {2000, 5, 512, 373}, {3000, 7, 512, 415}, {6000, 13, 512, 458}};
  for (const auto& c : cases) {
    int tile = 0;
    int step = 0;
    EXPECT_EQ(splitAxis(c.length, 512, kOverlap, &tile, &step), c.count) << c.length;
    EXPECT_EQ(tile, c.tile) << c.length;
    EXPECT_EQ(step, c.step) << c.length;
  }
}

TEST(SplitAxis, TilePositions) {
  // The last origin sits flush with the end (768 - 420 = 348, 3000 - 512 = 2488), so the last step
  // can be shorter.
  EXPECT_EQ(walk(768, 420, 384), (std::vector<int>{0, 348}));
  EXPECT_EQ(walk(1410, 512, 450), (std::vector<int>{0, 450, 898}));
  EXPECT_EQ(walk(3000, 512, 415), (std::vector<int>{0, 415, 830, 1245, 1660, 2075, 2488}));
  EXPECT_EQ(walk(101, 104, 104), (std::vector<int>{0}));
}

TEST(SplitAxis, CountAgreesWithTheWalkForEveryLengthUpTo20000) {
  for (int length = 1; length <= 20000; ++length) {
    int tile = 0;
    int step = 0;
    const int count = splitAxis(length, 512, kOverlap, &tile, &step);
    const auto origins = walk(length, tile, step);
    ASSERT_EQ(static_cast<int>(origins.size()), count) << length;
    ASSERT_GE(origins.back() + tile, length) << length;
    // A gap smaller than the tile length means neighbouring tiles overlap.
    for (std::size_t i = 1; i < origins.size(); ++i) ASSERT_LT(origins[i] - origins[i - 1], tile) << length;
  }
}

// Axes near INT_MAX split without overflow: the last tile still sits flush with the end.
TEST(SplitAxis, LengthsNearIntMax) {
  for (int length : {2142925092, 0x7ffffffe, 0x7fffffff}) {
    int tile = 0;
    int step = 0;
    const int count = splitAxis(length, 512, kOverlap, &tile, &step);
    EXPECT_GT(count, 4000000) << length;
    EXPECT_EQ(tile, 512) << length;
    // From length - 600 the next origin is clamped to length - 512 instead of running past the
    // end.
    EXPECT_EQ(nextTileOrigin(length - 600, tile, step, length), length - 512) << length;
    EXPECT_EQ(nextTileOrigin(length - 512, tile, step, length), -1) << length;
  }
}

TEST(SplitAxis, TileCountsBeyondAnInt) {
  EXPECT_GT(tileCount(481087, 1971322687, 512, 512, kOverlap), 0x7fffffffLL);
  // 3000 and 2000 split into 7 and 5 tiles, as in the length table.
  EXPECT_EQ(tileCount(3000, 2000, 512, 512, kOverlap), 7 * 5);
}

}  // namespace

/*
 * Tests CImageTiles, which splits images into polyphase tiles. Each tile covers one column phase k
 * and row phase j and holds every dx-th sample from column k and every dy-th sample from row j.
 * merge() writes each image's tiles back into full planes, and average() writes the mean of each
 * image's phases at tile size. Asking for more than 48 tiles in all, or for zero phases, leaves
 * construction with nothing made, and merge and average return nonzero codes for counts or sizes
 * that do not fit.
 */
#include "qvenhlib/blockmatch/polyphase_tiles.h"

#include <gtest/gtest.h>

#include "tests/support/float_plane.h"

using namespace qvenh;

namespace {

// Fill value for outputs, so pixels a call leaves alone can be detected.
constexpr float kUntouched = 9.5f;

// 1000 y + x, so each value encodes its position.
float pattern(int x, int y) { return static_cast<float>(1000 * y + x); }

TEST(ImageTilesTest, SplitPutsEveryPhaseIntoItsTile) {
  auto image = qvtest::makePlane(7, 5, pattern);
  IMG<float, 1>* images[1] = {image.get()};
  CImageTiles tiles(1, images, 3, 2);
  ASSERT_EQ(tiles.sourceCount, 1);
  // Tile sides round up: 7 / 3 gives 3 and 5 / 2 gives 3.
  EXPECT_EQ(tiles.tileWidth(), 3);
  EXPECT_EQ(tiles.tileHeight(), 3);
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 3; ++k) {
      // Tile j x 3 + k holds column phase k and row phase j.
      GIMG<float>& tile = *tiles.tile(j * 3 + k);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
          // Where a phase is one sample short, its own last sample is repeated.
          int sx = k + 3 * x, sy = j + 2 * y;
          while (sx >= 7) sx -= 3;
          while (sy >= 5) sy -= 2;
          EXPECT_EQ(tile.row(y)[x], pattern(sx, sy)) << k << j << x << y;
        }
    }
}

TEST(ImageTilesTest, SplitThenMergeRestoresTheImage) {
  struct Case {
    int width, height, d;
  };
  for (const Case c : {Case{8, 6, 2}, Case{9, 7, 2}, Case{1, 1, 2}, Case{100, 13, 3}, Case{99, 12, 3},
                       Case{18, 17, 4}, Case{16, 16, 4}}) {
    auto image = qvtest::makePlane(c.width, c.height, pattern);
    IMG<float, 1>* images[1] = {image.get()};
    CImageTiles tiles(1, images, c.d, c.d);
    auto out = qvtest::makePlane(c.width, c.height, [](int, int) { return kUntouched; });
    IMG<float, 1>* outs[1] = {out.get()};
    ASSERT_EQ(tiles.merge(1, outs), 0);
    // Two phases restore everything; three and four only the part that is a multiple of d.
    const int w = c.d == 2 ? c.width : c.width / c.d * c.d, h = c.d == 2 ? c.height : c.height / c.d * c.d;
    // For 100 x 13 with d 3 the restored part is 99 x 12, so column 99 and row 12 keep 9.5.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(qvtest::at(*out, x, y), x < w && y < h ? pattern(x, y) : kUntouched)
            << c.width << "x" << c.height << " d " << c.d << " at " << x << "," << y;
    EXPECT_TRUE(qvtest::marginIntact(*out));
  }
}

TEST(ImageTilesTest, AverageIsTheMeanOfThePhasesOfEachImage) {
  auto a = qvtest::makePlane(6, 4, pattern);
  auto b = qvtest::makePlane(6, 4, [](int x, int y) { return static_cast<float>(x * y); });
  IMG<float, 1>* images[2] = {a.get(), b.get()};
  CImageTiles tiles(2, images, 2, 2);
  int k, j, m;
  // Tile 5 gives j 1 and m 1 and returns 0; tile 6 gives j 1 and m 0 and returns 1.
  EXPECT_EQ(tiles.tileCoords(5, k, j, m), 0);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(tiles.tileCoords(6, k, j, m), 1);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(m, 0);
  // Means come out at tile size: a 6 x 4 image in 2 x 2 phases gives 3 x 2.
  auto meanA = qvtest::makePlane(3, 2, [](int, int) { return kUntouched; });
  auto meanB = qvtest::makePlane(3, 2, [](int, int) { return kUntouched; });
  IMG<float, 1>* outs[2] = {meanA.get(), meanB.get()};
  ASSERT_EQ(tiles.average(2, outs), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const float ea = (pattern(2 * x, 2 * y) + pattern(2 * x + 1, 2 * y) + pattern(2 * x, 2 * y + 1) +
                        pattern(2 * x + 1, 2 * y + 1)) * 0.25f;
      const float eb = static_cast<float>((2 * x) * (2 * y) + (2 * x + 1) * (2 * y) + (2 * x) * (2 * y + 1) +
                                          (2 * x + 1) * (2 * y + 1)) * 0.25f;
      EXPECT_FLOAT_EQ(qvtest::at(*meanA, x, y), ea);
      EXPECT_FLOAT_EQ(qvtest::at(*meanB, x, y), eb);
    }
  EXPECT_TRUE(qvtest::marginIntact(*meanA));
}

TEST(ImageTilesTest, RefusedCallsAndArguments) {
  auto image = qvtest::makePlane(10, 10, pattern);
  IMG<float, 1>* images[1] = {image.get()};
  IMG<float, 1>* outs[2] = {image.get(), image.get()};
  CImageTiles five(1, images, 5, 5);
  // merge refuses five phases per side with 7, while 2 to 4 pass in the test above.
  EXPECT_EQ(five.merge(1, outs), 7);
  CImageTiles two(1, images, 2, 2);
  // A count of 2 against one source image returns 4, and a 6 x 6 output where the mean is 5 x 5
  // returns 2.
  EXPECT_EQ(two.average(2, outs), 4);
  EXPECT_EQ(two.merge(2, outs), 4);
  auto big = qvtest::makePlane(6, 6, pattern);
  IMG<float, 1>* bigs[1] = {big.get()};
  EXPECT_EQ(two.average(1, bigs), 2);
  // More than 48 tiles, or no phases: nothing is made.
  CImageTiles tooMany(4, 10, 10, 4, 4);
  EXPECT_EQ(tooMany.sourceCount, 0);
  EXPECT_EQ(tooMany.tiles[0], nullptr);
  CImageTiles none(1, 10, 10, 0, 2);
  EXPECT_EQ(none.sourceCount, 0);
  // Sizes round up here too: 9 / 3 = 3, and 7 / 2 = 3.5 gives 4.
  CImageTiles empty(1, 9, 7, 3, 2);
  EXPECT_EQ(empty.tileWidth(), 3);
  EXPECT_EQ(empty.tileHeight(), 4);
}

}  // namespace

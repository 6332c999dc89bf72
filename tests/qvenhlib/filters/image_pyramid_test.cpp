/*
 * Tests CImagePyramid, which builds a Gaussian or Laplacian pyramid of a float plane into an array
 * of level images. Level 0 is padded up to a multiple of 2 to the power of the level count by
 * repeating the last row and column, and each later level halves it. band and collapse are checked
 * against direct calls to prim::pyramidExpand. The tests also cover refused level counts, indices
 * and sizes, reuse of same-shaped levels without allocating, and the empty but reusable state left
 * after an allocation failure or a failed guard check on release.
 */
#include "qvenhlib/filters/image_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/pyramid/pyramid.h"
#include "foundation/errors.h"
#include "tests/support/img_planes.h"

using namespace rk; using namespace qvenh;

namespace {

class ImagePyramidTest : public qvtest::HookedAllocTest {};

void expectSize(const std::unique_ptr<GIMG<float>>& img, int w, int h) {
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, w);
  EXPECT_EQ(img->height, h);
}

// This is the empty state: no levels, no reduce or expand buffers, and band and collapse both
// refusing with 4.
void expectEmpty(CImagePyramid& p) {
  EXPECT_EQ(p.levelCount, 0);
  EXPECT_FALSE(p.reduceBuffer);
  EXPECT_FALSE(p.expandBuffer);
  for (const auto& level : p.levels) EXPECT_FALSE(level);
  GIMG<float> out(8, 8);
  EXPECT_EQ(p.band(0, &out), 4);
  EXPECT_EQ(p.collapse(&out), 4);
}

// expand(level) computed apart from the pyramid, for comparisons.
std::unique_ptr<GIMG<float>> expanded(const GIMG<float>& level) {
  // Expanding doubles each side. The scratch buffer is sized from the level width by
  // pyramidExpandBufferSize, as the pyramid itself must do.
  auto out = std::make_unique<GIMG<float>>(level.width * 2, level.height * 2);
  int bytes = 0;
  EXPECT_EQ(prim::pyramidExpandBufferSize(level.width, &bytes), prim::kOk);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));
  EXPECT_EQ(prim::pyramidExpand(level.data, level.step, {level.width, level.height}, out->data, out->step, buffer.data()), prim::kOk);
  return out;
}

// Each side is rounded up to a multiple of 2 to the power of the level count, then halved per
// level. For example, 7 x 9 with 2 levels pads to 8 x 12, then gives 4 x 6 and 2 x 3. Slots past
// levelCount + 1 must stay empty.
TEST_F(ImagePyramidTest, LevelSizesPadToAMultipleOfTheScale) {
  struct Case {
    int w, h, levels;
    std::vector<std::pair<int, int>> sizes;
  } cases[] = {
      {513, 300, 1, {{514, 300}, {257, 150}}},
      {100, 100, 3, {{104, 104}, {52, 52}, {26, 26}, {13, 13}}},
      {7, 9, 2, {{8, 12}, {4, 6}, {2, 3}}},
      {1, 1, 1, {{2, 2}, {1, 1}}},
  };
  for (const auto& c : cases) {
    GIMG<float> img(c.w, c.h);
    qvtest::fillRandom(img, 0.f, 1.f, 1);
    CImagePyramid p;
    ASSERT_EQ(p.build(&img, c.levels, false), 0);
    EXPECT_EQ(p.levelCount, c.levels);
    for (std::size_t k = 0; k < p.levels.size(); ++k) {
      if (k < c.sizes.size())
        expectSize(p.levels[k], c.sizes[k].first, c.sizes[k].second);
      else
        EXPECT_FALSE(p.levels[k]) << k;
    }
    // The padding repeats the last column and the last row.
    const GIMG<float>& l0 = *p.levels[0];
    // Every padded sample reads from the source at its coordinate clamped to the last column and
    // row.
    for (int y = 0; y < l0.height; ++y)
      for (int x = 0; x < l0.width; ++x)
        ASSERT_EQ(l0.row(y)[x], img.row(std::min(y, c.h - 1))[std::min(x, c.w - 1)]) << x << "," << y;
  }
}

// Level counts of 0 and 8 are refused with 4 before anything is touched. The same level-0 object
// keeps its old contents and levelCount stays 2.
TEST_F(ImagePyramidTest, OutOfRangeLevelCountLeavesThePyramidAlone) {
  GIMG<float> img(16, 16);
  qvtest::fillRandom(img, 0.f, 1.f, 2);
  CImagePyramid p;
  ASSERT_EQ(p.build(&img, 2, false), 0);
  const GIMG<float>* level0 = p.levels[0].get();
  const float before = level0->row(3)[3];
  GIMG<float> other(16, 16);
  qvtest::fillRandom(other, 0.f, 1.f, 3);
  EXPECT_EQ(p.build(&other, 0, false), 4);
  EXPECT_EQ(p.build(&other, 8, true), 4);
  EXPECT_EQ(p.levelCount, 2);
  EXPECT_EQ(p.levels[0].get(), level0);
  EXPECT_EQ(level0->row(3)[3], before);
}

// In the Gaussian pyramid a constant stays 0.5 at every level. In the Laplacian one, the lower
// levels are differences of equal values and so are exactly 0, and the top level keeps the
// coarsest Gaussian level.
TEST_F(ImagePyramidTest, ConstantPlaneGivesConstantGaussianAndZeroLaplacianLevels) {
  GIMG<float> img(40, 24);
  qvtest::fillPlane(img, [](int, int) { return 0.5f; });
  CImagePyramid gauss, lap;
  ASSERT_EQ(gauss.build(&img, 3, false), 0);
  ASSERT_EQ(lap.build(&img, 3, true), 0);
  for (int k = 0; k <= 3; ++k) {
    for (int y = 0; y < gauss.levels[k]->height; ++y)
      for (int x = 0; x < gauss.levels[k]->width; ++x) {
        ASSERT_EQ(gauss.levels[k]->row(y)[x], 0.5f);
        ASSERT_EQ(lap.levels[k]->row(y)[x], k < 3 ? 0.f : 0.5f);
      }
  }
}

// With 2 levels both sides pad to a multiple of 4, so 63 x 47 and 64 x 48 share a shape. The
// rebuild must reuse the existing levels without a single allocation.
TEST_F(ImagePyramidTest, RebuildOfTheSameShapeAllocatesNothing) {
  GIMG<float> a(64, 48), b(63, 47);
  qvtest::fillRandom(a, 0.f, 1.f, 4);
  qvtest::fillRandom(b, 0.f, 1.f, 5);
  CImagePyramid p;
  ASSERT_EQ(p.build(&a, 2, false), 0);
  const GIMG<float>* level1 = p.levels[1].get();
  prim::hooks::failAllocations(0);    // resets the call counter
  ASSERT_EQ(p.build(&b, 2, false), 0);  // 63 x 47 pads to the same 64 x 48
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);
  EXPECT_EQ(p.levels[1].get(), level1);
  // The contents are those of the new image.
  EXPECT_EQ(p.levels[0]->row(46)[62], b.row(46)[62]);
  // The padded corner (63, 47) repeats b's last real sample (62, 46).
  EXPECT_EQ(p.levels[0]->row(47)[63], b.row(46)[62]);
}

// band(0) overwrites level 0 with the expanded level 1 and writes the difference into out. Level 0
// is therefore copied into former first, and band plus the new level 0 must give it back. A width
// of 37 with 1 level pads to 38.
TEST_F(ImagePyramidTest, BandPlusExpandedLevelGivesBackLevelZero) {
  GIMG<float> img(37, 30);
  qvtest::fillRandom(img, 0.f, 1.f, 6);
  CImagePyramid p;
  ASSERT_EQ(p.build(&img, 1, false), 0);
  GIMG<float> former(38, 30);
  qvtest::copyPlane(*p.levels[0], former);
  const auto smooth = expanded(*p.levels[1]);
  GIMG<float> out(38, 30);
  ASSERT_EQ(p.band(0, &out), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 38; ++x) {
      ASSERT_EQ(p.levels[0]->row(y)[x], smooth->row(y)[x]);
      ASSERT_EQ(out.row(y)[x], former.row(y)[x] - smooth->row(y)[x]);
      ASSERT_NEAR(out.row(y)[x] + p.levels[0]->row(y)[x], former.row(y)[x], 1e-6f);
    }
}

// The output must match the level's size exactly, or band returns 2. An index outside 0 to
// levelCount - 1 returns 4. A pyramid built as Laplacian also refuses band with 4 and leaves out
// unwritten.
TEST_F(ImagePyramidTest, BandRefusesWrongSizesKindsAndIndices) {
  GIMG<float> img(32, 32);
  qvtest::fillRandom(img, 0.f, 1.f, 7);
  CImagePyramid p;
  ASSERT_EQ(p.build(&img, 2, false), 0);
  GIMG<float> narrow(31, 32), out(32, 32), half(16, 16);
  qvtest::fillPlane(out, [](int, int) { return 9.f; });
  EXPECT_EQ(p.band(0, &narrow), 2);
  EXPECT_EQ(p.band(0, &half), 2);
  EXPECT_EQ(p.band(2, &out), 4);
  EXPECT_EQ(p.band(-1, &out), 4);
  EXPECT_EQ(p.band(1, &half), 0);
  CImagePyramid lap;
  ASSERT_EQ(lap.build(&img, 1, true), 0);
  EXPECT_EQ(lap.band(0, &out), 4);
  EXPECT_EQ(out.row(5)[5], 9.f);
}

// Collapsing an unchanged Laplacian pyramid restores the input within 2e-6. It also leaves level 0
// holding the padded input: 45 x 27 with 3 levels pads to 48 x 32.
TEST_F(ImagePyramidTest, CollapseOfAnUnmodifiedLaplacianGivesBackTheInput) {
  GIMG<float> img(45, 27);
  qvtest::fillRandom(img, 0.f, 1.f, 8);
  CImagePyramid p;
  ASSERT_EQ(p.build(&img, 3, true), 0);
  GIMG<float> out(45, 27);
  ASSERT_EQ(p.collapse(&out), 0);
  for (int y = 0; y < 27; ++y)
    for (int x = 0; x < 45; ++x) ASSERT_NEAR(out.row(y)[x], img.row(y)[x], 2e-6f);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_NEAR(p.levels[0]->row(y)[x], img.row(std::min(y, 26))[std::min(x, 44)], 2e-6f);
}

// One full 3-level build is counted first. Then each allocation, and the one after it, is made to
// fail in turn during a rebuild that replaces an existing pyramid. Every failure must throw one of
// the two allocation codes, leave the pyramid empty, and still allow a later successful build and
// band.
TEST_F(ImagePyramidTest, AllocationFailureAnywhereInARebuildLeavesAnEmptyUsablePyramid) {
  GIMG<float> img(40, 40), out(40, 40);
  qvtest::fillRandom(img, 0.f, 1.f, 9);
  // Count the allocations of one rebuild, then fail each in turn (an image falls back once, so fail two).
  long calls = 0;
  {
    CImagePyramid p;
    prim::hooks::failAllocations(0);
    ASSERT_EQ(p.build(&img, 3, false), 0);
    calls = prim::hooks::allocationCalls();
  }
  ASSERT_GE(calls, 6);
  for (int nth = 1; nth <= calls; ++nth) {
    CImagePyramid p;
    GIMG<float> other(24, 24);
    qvtest::fillRandom(other, 0.f, 1.f, 10);
    ASSERT_EQ(p.build(&other, 1, false), 0);  // something to replace
    prim::hooks::failAllocations(nth, 2);
    int code = 0;
    try {
      p.build(&img, 3, false);
    } catch (int c) {
      code = c;
    }
    prim::hooks::failAllocations(0);
    EXPECT_TRUE(code == rk::kErrVectorAlloc || code == rk::kErrImageAlloc) << nth << ": " << code;
    expectEmpty(p);
    ASSERT_EQ(p.build(&img, 3, false), 0) << nth;
    ASSERT_EQ(p.band(0, &out), 0);
  }
}

// allocate on a built pyramid returns 1, releases the old levels and makes new ones for 64 x 32
// with the same levelCount. Level 2 is therefore 16 x 8.
TEST_F(ImagePyramidTest, AllocateReleasesFirstAndReleaseReportsAnOverwrittenGuard) {
  GIMG<float> img(32, 16);
  qvtest::fillRandom(img, 0.f, 1.f, 11);
  CImagePyramid p;
  ASSERT_EQ(p.build(&img, 2, false), 0);
  EXPECT_EQ(p.allocate(64, 32), 1);
  EXPECT_EQ(p.levelCount, 2);
  expectSize(p.levels[0], 64, 32);
  expectSize(p.levels[2], 16, 8);
  // A write one row past level 1 lands in its guard row.
  GIMG<float>& l1 = *p.levels[1];
  l1.row(l1.height)[0] = 0.f;
  EXPECT_THROW(
      {
        try {
          // The overwritten guard row makes release throw kErrGuard. Every level must still be
          // freed and levelCount reset, as checked after the throw.
          p.release();
        } catch (int c) {
          EXPECT_EQ(c, rk::kErrGuard);
          throw;
        }
      },
      int);
  for (const auto& level : p.levels) EXPECT_FALSE(level);
  EXPECT_EQ(p.levelCount, 0);
}

}  // namespace

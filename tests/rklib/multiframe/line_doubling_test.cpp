/*
 * Checks 2x line scaling of a w x h source region at (x0, y0). Type 1 doubles only the rows,
 * giving w x 2h; type 2 doubles both axes, giving 2w x 2h. In the reference, even output positions
 * copy source samples and odd ones are means rounded half to even. Odd positions read one row, and
 * for type 2 one column, past the region. Other tests cover rejected types and small destinations
 * (no write, no allocation), empty regions, failed work-image allocations (MemoryException before
 * any write) and the work image's initial content not reaching the result.
 */
#include "rklib/src/multiframe/line_doubling.h"

#include <gtest/gtest.h>

#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"
#include "tests/support/filter_reference.h"
#include "tests/support/marked_planes.h"
#include "tests/support/pimg_samples.h"

using namespace rklib;

namespace {

using qvtest::MarkedPlane;

// Maps the sample type to lineScale2x_8u or lineScale2x_16s so that checkAgainstReference can be
// written once for both.
template <class T>
int lineScale(const PIMG<T>* src, int width, int height, int x0, int y0, PIMG<T>* dst, int type);
template <>
int lineScale(const PIMG<unsigned char>* src, int width, int height, int x0, int y0, PIMG<unsigned char>* dst,
              int type) {
  return lineScale2x_8u(src, width, height, x0, y0, dst, type);
}
template <>
int lineScale(const PIMG<short>* src, int width, int height, int x0, int y0, PIMG<short>* dst, int type) {
  return lineScale2x_16s(src, width, height, x0, y0, dst, type);
}

template <class T>
int avg(int a, int b) {
  // Sums in int, halves with ties to even, then saturates to T. For example, 10 + 11 gives 10.5 ->
  // 10.
  return prim::saturate<T>(qvtest::divideHalfEven(a + b, 2));
}

// The output sample (u, v) of the doubled region, written from the table of the four sample kinds.
template <class T>
T reference(const PIMG<T>& src, int x0, int y0, int type, int u, int v) {
  const auto s = [&](int j, int i) { return static_cast<int>(src.row(y0 + i)[x0 + j]); };
  // Output row v comes from source row v / 2. Odd rows take the mean of rows i and i + 1, so the
  // last odd row reads row h, one below the region.
  const int i = v / 2;
  if (type == 1) return static_cast<T>(v % 2 == 0 ? s(u, i) : avg<T>(s(u, i), s(u, i + 1)));
  const int j = u / 2;
  if (u % 2 == 0 && v % 2 == 0) return static_cast<T>(s(j, i));
  if (v % 2 == 0) return static_cast<T>(avg<T>(s(j, i), s(j + 1, i)));
  if (u % 2 == 0) return static_cast<T>(avg<T>(s(j, i), s(j, i + 1)));
  // The diagonal sample is the rounded mean of the two rounded horizontal means, not a single
  // four-sample mean.
  return static_cast<T>(avg<T>(avg<T>(s(j, i), s(j + 1, i)), avg<T>(s(j, i + 1), s(j + 1, i + 1))));
}

template <class T>
void checkAgainstReference(double lo, double hi) {
  // The region reads rows 2 to 9 and columns 3 to 12, which fits the 17x12 source with the extra
  // row and column.
  const int srcW = 17, srcH = 12, x0 = 3, y0 = 2, w = 9, h = 7;
  MarkedPlane<T> src(srcW, srcH);
  qvtest::fillRandom(src.view, lo, hi, 21);
  for (const int type : {1, 2}) {
    const int outW = type == 2 ? 2 * w : w, outH = 2 * h;
    MarkedPlane<T> dst(outW + 3, outH + 2);  // larger than needed: the rest keeps the marker
    ASSERT_EQ(lineScale(&src.view, w, h, x0, y0, &dst.view, type), 1);
    for (int v = 0; v < outH + 2; ++v)
      for (int u = 0; u < outW + 3; ++u) {
        const bool written = u < outW && v < outH;
        const T expected = written ? reference(src.view, x0, y0, type, u, v) : T(qvtest::kPlaneMarker);
        ASSERT_EQ(dst.at(u, v), expected) << "type " << type << " at " << u << "," << v;
      }
  }
}

TEST(LineScale2x, SourceSamplesReappearAndNewSamplesAreRoundedMeans) {
  checkAgainstReference<unsigned char>(0, 256);
  checkAgainstReference<short>(-32768, 32768);
}

TEST(LineScale2x, RowDoublingOfOneColumnRoundsHalvesToEven) {
  MarkedPlane<unsigned char> src(1, 3), dst(1, 4);
  const int column[] = {10, 11, 13};
  qvtest::fillRecord(src.view, 1, [&](int, int y, int) { return column[y]; });
  // Rows 0 to 2 are 10, 11, 13. The output is 10, mean(10, 11) = 10.5 -> 10, 11, and mean(11, 13)
  // = 12.
  ASSERT_EQ(lineScale2x_8u(&src.view, 1, 2, 0, 0, &dst.view, 1), 1);
  EXPECT_EQ(qvtest::pixels(dst.view), (std::vector<unsigned char>{10, 10, 11, 12}));

  MarkedPlane<short> s16(2, 3), d16(2, 4);
  // Column 0 holds -3, -4, -5 and column 1 holds 0, 1000, 2000. The odd rows give -3.5 -> -4 and
  // -4.5 -> -4 beside 500 and 1500.
  qvtest::fillRecord(s16.view, 1, [](int x, int y, int) { return x == 0 ? -3 - y : 1000 * y; });
  ASSERT_EQ(lineScale2x_16s(&s16.view, 2, 2, 0, 0, &d16.view, 1), 1);
  EXPECT_EQ(qvtest::pixels(d16.view), (std::vector<short>{-3, 0, -4, 500, -4, 1000, -4, 1500}));
}

TEST(LineScale2x, DiagonalSampleIsTheMeanOfTheTwoHorizontalMeans) {
  MarkedPlane<unsigned char> src(3, 3), dst(4, 4);
  // The top-left 2x2 block is 0 100 / 100 0. Both horizontal means are 50, so the diagonal is 50,
  // and (2, 0) copies source (1, 0) = 100.
  qvtest::fillRecord(src.view, 1, [](int x, int y, int) { return x < 2 && y < 2 ? (x == y ? 0 : 100) : 0; });
  ASSERT_EQ(lineScale2x_8u(&src.view, 2, 2, 0, 0, &dst.view, 2), 1);
  EXPECT_EQ(dst.at(1, 1), 50);
  EXPECT_EQ(dst.at(0, 0), 0);
  EXPECT_EQ(dst.at(1, 0), 50);
  EXPECT_EQ(dst.at(2, 0), 100);
}

TEST(LineScale2x, RefusesOtherTypesAndSmallDestinationsWithoutWriting) {
  MarkedPlane<unsigned char> src(8, 8);
  qvtest::fillRandom(src.view, 0, 256, 1);
  for (const int type : {0, 3, -1}) {
    MarkedPlane<unsigned char> dst(12, 12);
    const auto before = dst.all();
    prim::hooks::failAllocations(1);  // nothing may be allocated either
    EXPECT_EQ(lineScale2x_8u(&src.view, 4, 4, 1, 1, &dst.view, type), 0);
    prim::hooks::failAllocations(0);
    EXPECT_EQ(dst.all(), before);
  }
  struct Case {
    int type, dstW, dstH;
  } cases[] = {{1, 3, 8}, {1, 4, 7}, {2, 7, 8}, {2, 8, 7}};
  for (const auto& c : cases) {
    MarkedPlane<short> s16(8, 8), dst(c.dstW, c.dstH);
    const auto before = dst.all();
    EXPECT_EQ(lineScale2x_16s(&s16.view, 4, 4, 1, 1, &dst.view, c.type), 0) << c.type << " " << c.dstW;
    EXPECT_EQ(dst.all(), before);
  }
}

TEST(LineScale2x, EmptyRegionWritesNothing) {
  MarkedPlane<unsigned char> src(4, 4), dst(8, 8);
  const auto before = dst.all();
  // A zero width or zero height still returns 1, and nothing is written.
  EXPECT_EQ(lineScale2x_8u(&src.view, 0, 3, 0, 0, &dst.view, 2), 1);
  EXPECT_EQ(lineScale2x_8u(&src.view, 3, 0, 0, 0, &dst.view, 1), 1);
  EXPECT_EQ(dst.all(), before);
}

TEST(LineScale2x, FailedWorkImageThrowsBeforeTheFirstWrite) {
  MarkedPlane<unsigned char> src(9, 9);
  qvtest::fillRandom(src.view, 0, 256, 2);
  for (const int type : {1, 2})
    for (int nth = 1; nth <= 2 * type; ++nth) {
      MarkedPlane<unsigned char> dst(16, 16);
      const auto before = dst.all();
      prim::hooks::failAllocations(nth);
      EXPECT_THROW(lineScale2x_8u(&src.view, 8, 8, 0, 0, &dst.view, type), MemoryException) << type << " " << nth;
      prim::hooks::failAllocations(0);
      EXPECT_EQ(dst.all(), before);
    }
}

TEST(LineScale2x, WorkImageContentDoesNotReachTheResult) {
  MarkedPlane<short> src(11, 8);
  qvtest::fillRandom(src.view, -32768, 32768, 3);
  for (const int type : {1, 2}) {
    std::vector<short> results[2];
    for (int i = 0; i < 2; ++i) {
      MarkedPlane<short> dst(20, 14);
      // New blocks are filled with 0x00 in one run and 0xff in the other, so equal results show
      // that no unwritten work-image sample reaches dst.
      prim::hooks::fillNewBlocks(i == 0 ? 0x00 : 0xff);
      lineScale2x_16s(&src.view, 10, 7, 0, 0, &dst.view, type);
      prim::hooks::fillNewBlocks(-1);
      results[i] = dst.all();
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

}  // namespace

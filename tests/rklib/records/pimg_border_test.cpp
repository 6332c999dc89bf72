/*
 * Checks the border helpers on small records: replicateBorder_* overwrites a border of the given
 * widths with copies of the nearest pixel inside it, and copyBorderBlocks_* copies only a frame of
 * columns and rows from one record into another. The Ring fixture places a 4 x 4 view inside a 6 x
 * 6 allocation whose outer ring stays 99, so every check also catches a write outside the view.
 * One record is reused across refused calls to show that each refusal leaves it unchanged.
 */
#include "rklib/src/records/pimg_border.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pimg_view.h"

using namespace rklib;

namespace {

using qvtest::subView;

// A 4 x 4 image whose inner 2 x 2 block is 1 2 / 3 4 and whose ring is 0 (padding around it in memory is 99).
template <class T>
struct Ring {
  ScopedImg<PIMG<T>> big;
  PIMG<T> img;
  Ring() {
    allocImg(big.get(), makeSize(6, 6));
    qvtest::fillRecord(*big, 1, [](int, int, int) { return 99; });
    img = subView(*big, 1, 1, 4, 4);
    qvtest::fillRecord(img, 1, [](int x, int y, int) {
      // The inner value is 1 + (x - 1) + 2 * (y - 1), so (1,1) gives 1, (2,1) gives 2, (1,2) gives
      // 3 and (2,2) gives 4.
      return (x == 1 || x == 2) && (y == 1 || y == 2) ? 1 + (x - 1) + 2 * (y - 1) : 0;
    });
  }
  void expect(const int (&rows)[4][4]) const {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(img.row(y)[x], rows[y][x]) << x << "," << y;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        if (x == 0 || y == 0 || x == 5 || y == 5) EXPECT_EQ(big->row(y)[x], 99) << "padding " << x << "," << y;
  }
};

// With one pixel on each side, every ring pixel copies its nearest inner pixel, so corner (0,0)
// takes inner (1,1) = 1 and edge pixel (0,2) takes (1,2) = 3.
constexpr int kReplicated[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};

TEST(ReplicateBorder, RingTakesNearestInnerPixelAndCornersTheInnerCorner) {
  Ring<unsigned char> b;
  EXPECT_EQ(replicateBorder_8u(&b.img, 1, 1, 1, 1), 1);
  b.expect(kReplicated);
  Ring<short> s;
  replicateBorder_16s(&s.img, 1, 1, 1, 1);
  s.expect(kReplicated);
  Ring<unsigned short> u;
  replicateBorder_16u(&u.img, 1, 1, 1, 1);
  u.expect(kReplicated);
  // The float member fills its corners the same way (not from what the border columns held before).
  Ring<float> f;
  replicateBorder_32f(&f.img, 1, 1, 1, 1);
  f.expect(kReplicated);
}

TEST(ReplicateBorder, FloatMemberTakesLeftRightTopBottom) {
  Ring<float> f;
  // left 1, right 0, top 0, bottom 2: columns fill from column 1, rows 2..3 from row 1.
  replicateBorder_32f(&f.img, 1, 0, 0, 2);
  // The counts shrink the inner area to columns 1..3 and rows 0..1, so column 0 copies column 1 in
  // those rows, and rows 2 and 3, including the former inner 3 4, become copies of row 1, which is
  // 1 1 2 0.
  const int expected[4][4] = {{0, 0, 0, 0}, {1, 1, 2, 0}, {1, 1, 2, 0}, {1, 1, 2, 0}};
  f.expect(expected);
  Ring<unsigned char> b;
  // The 8-bit member takes its counts as top, bottom, left, right, so 0, 2, 1, 0 describes the
  // same border as the float call.
  replicateBorder_8u(&b.img, 0, 2, 1, 0);
  b.expect(expected);
}

TEST(ReplicateBorder, ZeroCountsAndCountsWithoutInnerLineChangeNothing) {
  constexpr int kUnchanged[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 3, 4, 0}, {0, 0, 0, 0}};
  Ring<unsigned char> b;
  EXPECT_EQ(replicateBorder_8u(&b.img, 0, 0, 0, 0), 1);
  b.expect(kUnchanged);
  // In the 8-bit order these leave no inner row or column (4 of 4, 2 + 2, 3 + 1), are negative, or
  // exceed the size; each returns 0 and leaves the record as it was.
  const int refused[][4] = {{4, 0, 0, 0}, {0, 4, 0, 0}, {2, 2, 0, 0}, {0, 0, 3, 1}, {-1, 0, 0, 0}, {0, 0, 0, 5}};
  for (const auto& c : refused) {
    EXPECT_EQ(replicateBorder_8u(&b.img, c[0], c[1], c[2], c[3]), 0);
    b.expect(kUnchanged);
  }
}

TEST(ReplicateBorder, ThreePlaneMembersFillEveryPlane) {
  ScopedImg<PIMG3<float>> f;
  allocImg3_32f(f.get(), 3, 3);
  ScopedImg<PIMG3<unsigned char>> b;
  allocImg3_8u(b.get(), 3, 3);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 9; ++i) {
      // In each plane only the centre pixel (i == 4) holds 10 * (k + 1), so a one-pixel border on
      // a 3 x 3 image must turn all nine pixels of plane k into that value.
      f->row(k, i / 3)[i % 3] = i == 4 ? 10.f * (k + 1) : -1.f;
      b->row(k, i / 3)[i % 3] = static_cast<unsigned char>(i == 4 ? 10 * (k + 1) : 0);
    }
  replicateBorder_32f_P3(f.get(), 1, 1, 1, 1);
  replicateBorder_8u_P3(b.get(), 1, 1, 1, 1);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(f->row(k, i / 3)[i % 3], 10.f * (k + 1));
      EXPECT_EQ(b->row(k, i / 3)[i % 3], 10 * (k + 1));
    }
}

TEST(CopyBorderBlocks, CopiesFrameAndLeavesInnerPixels) {
  const int w = 9, h = 10, a = 2, b = 3;
  ScopedImg<PIMG<float>> src, bigDst;
  allocImg_32f(src.get(), w, h);
  allocImg_32f(bigDst.get(), w + 2, h + 2);
  qvtest::fillRecord(*src, 1, [](int x, int y, int) { return 1 + x + 100 * y; });
  qvtest::fillRecord(*bigDst, 1, [](int, int, int) { return -7; });
  // The destination is a view inside an allocation filled with -7, so pixels outside the frame and
  // outside the view must keep -7.
  PIMG<float> dst = subView(*bigDst, 1, 1, w, h);
  EXPECT_EQ(copyBorderBlocks_32f(src.get(), &dst, a, b), prim::kOk);
  for (int y = 0; y < h + 2; ++y)
    for (int x = 0; x < w + 2; ++x) {
      const int ix = x - 1, iy = y - 1;
      const bool inView = ix >= 0 && iy >= 0 && ix < w && iy < h;
      // With w = 9 and a = 2 the frame columns are 0, 1, 7 and 8; with h = 10 and b = 3 the frame
      // rows are 0..2 and 7..9.
      const bool inFrame = inView && (iy < b || iy >= h - b || ix < a || ix >= w - a);
      EXPECT_EQ(bigDst->row(y)[x], inFrame ? src->row(iy)[ix] : -7.f) << x << "," << y;
    }

  ScopedImg<PIMG<short>> s16, d16;
  allocImg_16s(s16.get(), 4, 4);
  allocImg_16s(d16.get(), 4, 4);
  EXPECT_EQ(setImg_16s(5, s16.get()), prim::kOk);
  EXPECT_EQ(setImg_16s(0, d16.get()), prim::kOk);
  EXPECT_EQ(copyBorderBlocks(s16.get(), d16.get(), 1, 1), 0);  // the overload on the element type
  EXPECT_EQ(d16->row(0)[0], 5);
  EXPECT_EQ(d16->row(1)[1], 0);
  ScopedImg<PIMG<unsigned char>> s8, d8;
  allocImg_8u(s8.get(), 4, 4);
  allocImg_8u(d8.get(), 3, 4);
  EXPECT_LT(copyBorderBlocks_8u(s8.get(), d8.get(), 1, 1), 0);  // destination too small: refused
  ScopedImg<PIMG<unsigned char>> e8;
  allocImg_8u(e8.get(), 4, 4);
  EXPECT_EQ(setImg_8u(9, s8.get()), prim::kOk);
  EXPECT_EQ(setImg_8u(0, e8.get()), prim::kOk);
  EXPECT_EQ(copyBorderBlocks(s8.get(), e8.get(), 1, 1), 0);
  EXPECT_EQ(e8->row(3)[3], 9);
  // On a 4 x 4 record with one column and one row, (3,3) lies in the frame and is copied, while
  // (2,2) is inner and keeps 0.
  EXPECT_EQ(e8->row(2)[2], 0);

}

}  // namespace

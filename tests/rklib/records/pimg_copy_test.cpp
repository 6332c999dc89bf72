/*
 * Checks the copyImg_* family, which copies a record into a destination and converts the element
 * type where the name says so. The tests pin down rounding to even and saturation when narrowing
 * from float, exact widening to float, reuse of a destination block of equal size and reallocation
 * otherwise, and an emptied destination when allocation fails or the source has no data. They also
 * cover three-plane members that copy, convert or interleave every plane. Sources are often
 * sub-views, so rows with a step wider than the width are exercised.
 */
#include "rklib/src/records/pimg_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prim/core/alloc.h"
#include "tests/support/pimg_view.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::subView;

TEST(CopyImg, FloatToShortRoundsTiesToEvenAndSaturates) {
  ScopedImg<PIMG<float>> src;
  allocImg_32f(src.get(), 6, 1);
  const float in[6] = {2.5f, 3.5f, -2.5f, 40000.f, -40000.f, std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i < 6; ++i) src->data[i] = in[i];
  ScopedImg<PIMG<short>> dst;
  EXPECT_EQ(copyImg_32f16s(src.get(), dst.get()), 0);
  // 2.5 and 3.5 round to the even values 2 and 4, -2.5 rounds to -2, values outside the 16-bit
  // range saturate to 32767 and -32768, and NaN becomes 0.
  const short expected[6] = {2, 4, -2, 32767, -32768, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst->data[i], expected[i]) << i;
}

TEST(CopyImg, ThreeChannelFloatToUnsignedClampsNegativesToZero) {
  ScopedImg<PIMG<float>> src;
  allocImg(src.get(), makeSize(2, 1), 3);
  const float in[6] = {-1.f, 0.5f, 1.5f, 65535.5f, 70000.f, 7.f};
  for (int i = 0; i < 6; ++i) src->data[i] = in[i];
  ScopedImg<PIMG<unsigned short>> dst;
  EXPECT_EQ(copyImg_32f16u_C3(src.get(), dst.get()), prim::kOk);
  // -1 clamps to 0, 0.5 ties to 0, 1.5 goes to 2, and both 65535.5 and 70000 saturate to 65535.
  const unsigned short expected[6] = {0, 0, 2, 65535, 65535, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst->data[i], expected[i]) << i;
  EXPECT_EQ(dst->step, 32);  // 2 pixels x 3 samples x 2 bytes, rounded up

  ScopedImg<PIMG<short>> signedDst;
  EXPECT_EQ(copyImg_32f16s_C3(src.get(), signedDst.get()), prim::kOk);
  // From the same source, the signed member keeps -1 and saturates 70000 to 32767.
  EXPECT_EQ(signedDst->data[0], -1);
  EXPECT_EQ(signedDst->data[4], 32767);
}

TEST(CopyImg, DestinationOfEqualSizeKeepsItsBlockOtherwiseTakesSourceSize) {
  ScopedImg<PIMG<unsigned char>> big, dst;
  allocImg_8u(big.get(), 40, 9);
  // This is a 33 x 5 view at (3,2) of a 40-wide record, so source rows lie further apart than 33
  // bytes.
  const PIMG<unsigned char> src = subView(*big, 3, 2, 33, 5);
  qvtest::fillRecord(src, 1, [](int x, int y, int) { return x + 40 * y; });

  allocImg_8u(dst.get(), 33, 5);
  // Keeping the old pointer shows that a destination of the same size is written in place, not
  // reallocated.
  unsigned char* before = dst->data;
  EXPECT_EQ(copyImg_8u(&src, dst.get()), 0);
  EXPECT_EQ(dst->data, before);

  ScopedImg<PIMG<unsigned char>> other;
  allocImg_8u(other.get(), 7, 7);
  EXPECT_EQ(copyImg_8u(&src, other.get()), prim::kOk);
  EXPECT_EQ(other->width, 33);
  EXPECT_EQ(other->height, 5);
  EXPECT_EQ(other->step, 64);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 33; ++x) {
      EXPECT_EQ(dst->row(y)[x], src.row(y)[x]);
      EXPECT_EQ(other->row(y)[x], src.row(y)[x]);
    }
}

TEST(CopyImg, FailedAllocationThrowsMemoryExceptionWithEmptyDestination) {
  ScopedImg<PIMG<float>> src, dst;
  allocImg_32f(src.get(), 4, 3);
  EXPECT_EQ(setImg_32f(1.f, src.get()), prim::kOk);
  allocImg_32f(dst.get(), 2, 2);
  // With the hook set to 1 the allocation inside copyImg fails; setting it back to 0 before the
  // checks lets later allocations succeed.
  prim::hooks::failAllocations(1);
  EXPECT_THROW(static_cast<void>(copyImg_32f(src.get(), dst.get())), MemoryException);
  prim::hooks::failAllocations(0);
  // After the throw the destination is emptied instead of keeping its earlier 2 x 2 record.
  EXPECT_EQ(dst->data, nullptr);
  EXPECT_EQ(dst->step, 0);
  EXPECT_EQ(dst->width, 0);
  EXPECT_EQ(dst->height, 0);

  ScopedImg<PIMG3<short>> src3, dst3;
  allocImg3_16s(src3.get(), 5, 2);
  prim::hooks::failAllocations(1);
  EXPECT_THROW(static_cast<void>(copyImg_16s_P3(src3.get(), dst3.get())), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(dst3->data[0], nullptr);
}

TEST(CopyImg, IntegerToFloatIsExactOnSubViews) {
  ScopedImg<PIMG<short>> big16;
  allocImg_16s(big16.get(), 20, 6);
  const PIMG<short> s16 = subView(*big16, 1, 1, 17, 4);
  // These values spread over the whole signed 16-bit range, and each one converts to float
  // exactly, so exact equality is expected.
  qvtest::fillRecord(s16, 1, [](int x, int y, int) { return (x * 3851 + y * 7919) % 65536 - 32768; });
  ScopedImg<PIMG<float>> f;
  EXPECT_EQ(copyImg_16s32f(&s16, f.get()), prim::kOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 17; ++x) EXPECT_EQ(f->row(y)[x], static_cast<float>(s16.row(y)[x]));

  ScopedImg<PIMG<unsigned char>> big8;
  allocImg_8u(big8.get(), 50, 3);
  const PIMG<unsigned char> s8 = subView(*big8, 5, 1, 37, 2);
  qvtest::fillRecord(s8, 1, [](int x, int y, int) { return (x * 7 + y) % 256; });
  // f still holds the 17 x 4 result, so this call must reallocate it to 37 x 2.
  EXPECT_EQ(copyImg_8u32f(&s8, f.get()), prim::kOk);
  EXPECT_EQ(f->width, 37);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 37; ++x) EXPECT_EQ(f->row(y)[x], static_cast<float>(s8.row(y)[x]));

  ScopedImg<PIMG<unsigned short>> big16u;
  allocImg(big16u.get(), makeSize(9, 3), 3);
  const PIMG<unsigned short> s16u = subView(*big16u, 1, 1, 7, 2, 3);
  qvtest::fillRecord(s16u, 3, [](int x, int y, int c) { return 65535 - (x * 1000 + y * 100 + c); });
  ScopedImg<PIMG<float>> f3;
  EXPECT_EQ(copyImg_16u32f_C3(&s16u, f3.get()), prim::kOk);
  // Each row holds 21 samples: 7 pixels times 3 samples.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 21; ++i) EXPECT_EQ(f3->row(y)[i], static_cast<float>(s16u.row(y)[i]));
}

TEST(CopyImg, ThreePlaneMembersMoveEveryPlane) {
  ScopedImg<PIMG3<float>> f;
  allocImg3_32f(f.get(), 3, 2);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) f->row(k, y)[x] = 100.f * k + 10.f * y + x + 0.5f;
  ScopedImg<PIMG3<short>> s;
  EXPECT_EQ(copyImg_32f16s_P3(f.get(), s.get()), prim::kOk);
  ScopedImg<PIMG3<float>> back;
  EXPECT_EQ(copyImg_16s32f_P3(s.get(), back.get()), prim::kOk);
  ScopedImg<PIMG3<float>> same;
  EXPECT_EQ(copyImg_32f_P3(f.get(), same.get()), prim::kOk);
  ScopedImg<PIMG<short>> c3;
  EXPECT_EQ(copyImg_16s_P3C3(s.get(), c3.get()), prim::kOk);
  ScopedImg<PIMG3<short>> s2;
  EXPECT_EQ(copyImg_16s_P3(s.get(), s2.get()), prim::kOk);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const float v = f->row(k, y)[x];
        // Every value ends in .5, so the 16s conversion is checked at ties, for example 0.5 to 0,
        // 1.5 to 2 and 10.5 to 10, against std::nearbyint in the default rounding mode.
        const short r = static_cast<short>(std::nearbyint(v));
        EXPECT_EQ(s->row(k, y)[x], r);
        EXPECT_EQ(back->row(k, y)[x], static_cast<float>(r));
        EXPECT_EQ(same->row(k, y)[x], v);
        // The P3C3 member interleaves the planes, so sample k of pixel x lands at 3 * x + k.
        EXPECT_EQ(c3->row(y)[3 * x + k], r);
        EXPECT_EQ(s2->row(k, y)[x], r);
      }

  ScopedImg<PIMG3<unsigned char>> b, b2;
  allocImg3_8u(b.get(), 2, 2);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) b->row(k, i / 2)[i % 2] = static_cast<unsigned char>(10 * k + i);
  EXPECT_EQ(copyImg_8u_P3(b.get(), b2.get()), 0);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b2->row(k, i / 2)[i % 2], 10 * k + i);
}

TEST(CopyImg, EmptySourceGivesEmptyDestinationOfItsSize) {
  // The source has no data, and the checks below show it carries width 0 and height 4.
  PIMG<float> src{nullptr, 0, 0, 4};
  ScopedImg<PIMG<float>> dst;
  allocImg_32f(dst.get(), 3, 3);
  // The call reports failure, yet it still resizes the destination to the source's 0 x 4 with no
  // data.
  EXPECT_LT(copyImg_32f(&src, dst.get()), 0);
  EXPECT_EQ(dst->data, nullptr);
  EXPECT_EQ(dst->width, 0);
  EXPECT_EQ(dst->height, 4);
}

}  // namespace

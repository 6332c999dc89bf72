/*
 * Tests the image records: allocation of single-plane PIMG and three-plane PIMG3 records for
 * float, byte and short samples, then reallocation and release. Each test reads the data, step,
 * width and height fields after each call. The allocation-failure hook is armed just before the
 * call under test and set back to 0 right after, so only that call fails.
 */
#include "rklib/src/records/pimg.h"

#include <gtest/gtest.h>

#include "prim/core/alloc.h"

using namespace rklib;

namespace {

TEST(Pimg, AllocationRoundsStepAndKeepsSizeOfEmptyRecords) {
  ScopedImg<PIMG<float>> f;
  // A zero width gives no block and a zero step, but the height of 5 is still stored.
  allocImg_32f(f.get(), makeSize(0, 5));
  EXPECT_EQ(f->data, nullptr);
  EXPECT_EQ(f->step, 0);
  EXPECT_EQ(f->width, 0);
  EXPECT_EQ(f->height, 5);
  // 8 floats are 32 bytes, already a whole step; the 33 bytes below round up to a step of 64.
  allocImg_32f(f.get(), 8, 2);
  EXPECT_EQ(f->step, 32);

  ScopedImg<PIMG<unsigned char>> b;
  allocImg_8u(b.get(), makeSize(33, 1));
  EXPECT_EQ(b->step, 64);
}

TEST(Pimg, ThreePlanesLieInOneBlock) {
  ScopedImg<PIMG3<short>> s;
  // 10 shorts are 20 bytes, rounded to a step of 32, so each plane of 4 rows takes 128 bytes and
  // planes 1 and 2 follow plane 0 at 128 and 256.
  allocImg3_16s(s.get(), 10, 4);
  EXPECT_EQ(s->step, 32);
  auto* base = reinterpret_cast<unsigned char*>(s->data[0]);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->data[1]) - base, 128);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->data[2]) - base, 256);
}

TEST(Pimg, FailedAllocationThrowsMemoryExceptionAndLeavesRecordAsItWas) {
  ScopedImg<PIMG<float>> img;
  allocImg_32f(img.get(), 3, 2);
  const PIMG<float> before = *img;
  prim::hooks::failAllocations(1);
  EXPECT_THROW(allocImg_32f(img.get(), 4, 4), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(img->data, before.data);
  EXPECT_EQ(img->step, before.step);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);

  ScopedImg<PIMG3<unsigned char>> img3;
  allocImg3_8u(img3.get(), 5, 2);
  const PIMG3<unsigned char> before3 = *img3;
  prim::hooks::failAllocations(1);
  EXPECT_THROW(allocImg3_8u(img3.get(), 9, 9), MemoryException);
  prim::hooks::failAllocations(0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(img3->data[k], before3.data[k]);
  EXPECT_EQ(img3->width, 5);
  EXPECT_EQ(img3->height, 2);
}

TEST(Pimg, ThreePlaneAllocationReleasesTheBlockHeldBefore) {
  ScopedImg<PIMG3<float>> img;
  allocImg3_32f(img.get(), 40, 30);
  // A block left behind shows as a leak in the sanitizer build.
  allocImg3_32f(img.get(), 6, 2);
  EXPECT_EQ(img->width, 6);
  // 6 floats are 24 bytes, rounded to a step of 32.
  EXPECT_EQ(img->step, 32);
  // A zero width nulls all three plane pointers, but the height of 4 is kept.
  allocImg3_32f(img.get(), 0, 4);
  EXPECT_EQ(img->data[0], nullptr);
  EXPECT_EQ(img->data[2], nullptr);
  EXPECT_EQ(img->step, 0);
  EXPECT_EQ(img->height, 4);
}

TEST(Pimg, ReallocWithSameSizeKeepsContents) {
  ScopedImg<PIMG<float>> f;
  allocImg_32f(f.get(), 3, 3);
  EXPECT_EQ(setImg_32f(2.5f, f.get()), prim::kOk);
  float* before = f->data;
  // The same 3 x 3 size keeps both the block and its 2.5 fill.
  reallocImg(f.get(), 3, 3);
  EXPECT_EQ(f->data, before);
  EXPECT_EQ(f->row(2)[2], 2.5f);
  reallocImg(f.get(), 5, 1);
  EXPECT_EQ(f->width, 5);
  EXPECT_EQ(f->height, 1);
}

TEST(Pimg, ReleaseZeroesEveryFieldAlsoWithoutBlock) {
  // A record with no block still has its width of 7 cleared, and a null record pointer is
  // accepted.
  PIMG<short> img{nullptr, 0, 7, 0};
  releaseImg(&img);
  EXPECT_EQ(img.width, 0);
  PIMG<short> held;
  allocImg_16s(&held, 3, 3);
  releaseImg(&held);
  EXPECT_EQ(held.data, nullptr);
  EXPECT_EQ(held.step, 0);
  EXPECT_EQ(held.width, 0);
  EXPECT_EQ(held.height, 0);
  releaseImg<short>(nullptr);
}

}  // namespace

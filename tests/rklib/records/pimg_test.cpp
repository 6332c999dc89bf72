#include "rklib/src/records/pimg.h"

#include <gtest/gtest.h>

#include "prim/core/alloc.h"

using namespace rklib;

namespace {

TEST(Pimg, AllocationRoundsStepAndKeepsSizeOfEmptyRecords) {
  ScopedImg<PIMG<float>> f;
  allocImg_32f(f.get(), makeSize(0, 5));
  EXPECT_EQ(f->data, nullptr);
  EXPECT_EQ(f->step, 0);
  EXPECT_EQ(f->width, 0);
  EXPECT_EQ(f->height, 5);
  allocImg_32f(f.get(), 8, 2);
  EXPECT_EQ(f->step, 32);

  ScopedImg<PIMG<unsigned char>> b;
  allocImg_8u(b.get(), makeSize(33, 1));
  EXPECT_EQ(b->step, 64);
}

TEST(Pimg, ThreePlanesLieInOneBlock) {
  ScopedImg<PIMG3<short>> s;
  allocImg3_16s(s.get(), 10, 4);
  EXPECT_EQ(s->step, 32);
  auto* base = reinterpret_cast<unsigned char*>(s->data[0]);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->data[1]) - base, 128);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(s->data[2]) - base, 256);
}

TEST(Pimg, FailedAllocationThrowsMemoryExceptionAndKeepsNewSize) {
  PIMG<float> img;
  initImg(&img);
  prim::hooks::failAllocations(1);
  EXPECT_THROW(allocImg_32f(&img, 4, 4), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.height, 4);
}

TEST(Pimg, ReallocWithSameSizeKeepsContents) {
  ScopedImg<PIMG<float>> f;
  allocImg_32f(f.get(), 3, 3);
  setImg_32f(2.5f, f.get());
  float* before = f->data;
  reallocImg(f.get(), 3, 3);
  EXPECT_EQ(f->data, before);
  EXPECT_EQ(f->row(2)[2], 2.5f);
  reallocImg(f.get(), 5, 1);
  EXPECT_EQ(f->width, 5);
  EXPECT_EQ(f->height, 1);
}

TEST(Pimg, ReleaseFormsDifferOnRecordsWithoutBlock) {
  PIMG<short> img{nullptr, 0, 7, 0};
  releaseImg(&img);
  EXPECT_EQ(img.width, 7);
  releaseImgRecord(&img);
  EXPECT_EQ(img.width, 0);
  releaseImg<short>(nullptr);
  releaseImgRecord<short>(nullptr);
}

}  // namespace

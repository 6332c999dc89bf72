/*
 * Tests the guarded image buffers. Rows are padded to an aligned step, and a guard row after the
 * last row is filled with a per-type value. Moving the origin shifts the ROI pointer and shrinks
 * its size. Allocation failures raise size-dependent int codes. A damaged guard makes release
 * throw 103, while the destructor records 103 as a deferred error instead.
 */
#include "foundation/img.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "prim/core/alloc.h"
#include "foundation/errors.h"

using namespace rk;

namespace {

// Clears leftover deferred errors before each test. Afterwards it turns off forced allocation
// failures and clears again, so one test's destructor errors never reach the next test.
class ImgTest : public ::testing::Test {
 protected:
  void SetUp() override { rk::takeDeferredError(); }
  void TearDown() override {
    prim::hooks::failAllocations(0);
    rk::takeDeferredError();
  }
};

template <class Image>
void expectGuardRow(const Image& img) {
  using T = typename Image::Sample;
  // The guard row starts one full step past the last row, at data + step * height, and only its
  // first width samples are compared.
  const auto* guard = reinterpret_cast<const std::uint8_t*>(img.data) + std::ptrdiff_t(img.step) * img.height;
  for (int i = 0; i < img.width; ++i) {
    T v;
    std::memcpy(&v, guard + i * sizeof(T), sizeof(T));
    if constexpr (std::is_same_v<T, float>) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, 4);
      ASSERT_EQ(bits, 0x6d676effu);
    } else {
      ASSERT_EQ(v, rk::ImgGuard<T>::value);
    }
  }
}

TEST_F(ImgTest, ConstructionLaysOutRowsAndGuard) {
  GIMG<float> f(10, 7);
  // 10 floats are 40 bytes, which rounds up to a step of 64.
  EXPECT_EQ(f.step, 64);
  EXPECT_TRUE(f.ippAlloc);
  EXPECT_EQ(f.roi, f.data);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.data) % 32, 0u);
  expectGuardRow(f);
  IMG3<std::int16_t> s(11, 3);
  // Eleven pixels of three 2-byte samples are 66 bytes.
  EXPECT_EQ(s.step, 96);  // 66 bytes rounded up
  expectGuardRow(s);
  GIMG<std::uint16_t> u(5, 5);
  expectGuardRow(u);
  IMG3<std::uint8_t> b(9, 2);
  expectGuardRow(b);
}

TEST_F(ImgTest, MoveOriginAndResetRoi) {
  IMG<float, 3> img(10, 10);
  auto* before = reinterpret_cast<std::uint8_t*>(img.roi);
  img.moveOrigin(2, 3);
  // Two pixels of three floats are 24 bytes, plus three rows. The ROI shrinks by the offset to
  // 10-2=8 wide and 10-3=7 high, and a negative move grows it back.
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(img.roi) - before, 24 + 3 * img.step);
  EXPECT_EQ(img.roiWidth, 8);
  EXPECT_EQ(img.roiHeight, 7);
  img.moveOrigin(-1, -1);
  EXPECT_EQ(img.roiWidth, 9);
  EXPECT_EQ(img.roiHeight, 8);
  img.resetRoi();
  EXPECT_EQ(img.roi, img.data);
  EXPECT_EQ(img.roiWidth, 10);
  EXPECT_EQ(img.roiHeight, 10);

  GIMG<std::int16_t> s(4, 4);
  s.moveOrigin(1, 0);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(s.roi) - reinterpret_cast<std::uint8_t*>(s.data), 2);
}

TEST_F(ImgTest, ZeroWidthFallsBackToSixteenByteRows) {
  GIMG<float> img(0, 4);
  EXPECT_FALSE(img.ippAlloc);
  EXPECT_EQ(img.step, 16);
  EXPECT_NE(img.data, nullptr);
  EXPECT_TRUE(img.guardIntact());
}

TEST_F(ImgTest, FailedAllocationRaisesSizeSpecificCodes) {
  struct Case {
    int w, h, code;
  } cases[] = {{3001, 3001, 112}, {3000, 3001, 113}, {3000, 3000, 102}, {1, 1, 102}};
  for (const auto& c : cases) {
    prim::hooks::failAllocations(1, 2);  // the aligned allocation and the fallback
    try {
      GIMG<std::uint8_t> img(c.w, c.h);
      ADD_FAILURE() << "no exception for " << c.w << "x" << c.h;
    } catch (int code) {
      EXPECT_EQ(code, c.code) << c.w << "x" << c.h;
    }
  }
}

TEST_F(ImgTest, FallbackAllocationWhenAlignedOneFails) {
  prim::hooks::failAllocations(1, 1);
  GIMG<float> img(10, 2);
  EXPECT_FALSE(img.ippAlloc);
  // The test expects a fallback step of 80 bytes: the aligned 64 rounded down to a multiple of 16,
  // plus 16.
  EXPECT_EQ(img.step, 64 / 16 * 16 + 16);
  expectGuardRow(img);
}

TEST_F(ImgTest, OverwrittenGuardIsDetected) {
  GIMG<float> img(8, 4);  // rows of exactly one step, so the sample after the last row is the first guard
  img.row(3)[8] = 1.f;
  EXPECT_FALSE(img.guardIntact());
  EXPECT_THROW(img.checkGuard(), int);
  try {
    img.release();
    FAIL();
  } catch (int code) {
    EXPECT_EQ(code, 103);
  }
  EXPECT_EQ(img.data, nullptr);  // freed all the same
}

TEST_F(ImgTest, DestructorRecordsBadGuardInsteadOfThrowing) {
  {
    GIMG<std::uint8_t> img(5, 5);
    // Row 5 of a five-row image is the guard row, and index 4 is its last checked element.
    img.row(5)[4] = 0;
  }
  // The destructor stores 103 instead of throwing. Taking the error resets the slot to 0.
  EXPECT_EQ(rk::takeDeferredError(), 103);
  EXPECT_EQ(rk::takeDeferredError(), 0);
  { GIMG<std::uint8_t> intact(5, 5); }
  EXPECT_EQ(rk::takeDeferredError(), 0);
}

TEST_F(ImgTest, GuardBeyondFirstWidthElementsIsNotChecked) {
  // Three-channel rows are three times wider than the checked guard elements.
  IMG3<std::uint8_t> img(4, 2);
  // Index 4 lies past the four checked guard elements of this 12-sample row.
  img.row(2)[4] = 0;
  EXPECT_TRUE(img.guardIntact());
}

TEST_F(ImgTest, DerivedImagesAreReleasedAsTheirBase) {
  IMG<std::int16_t, 3>* img = new IMG3<std::int16_t>(3, 3);
  img->row(3)[0] = 0;
  // Deleting through the base pointer still checks the guard and defers 103.
  delete img;
  EXPECT_EQ(rk::takeDeferredError(), 103);
}

}  // namespace

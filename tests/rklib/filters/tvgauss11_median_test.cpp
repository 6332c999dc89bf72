/*
 * Checks the median filters declared in tvgauss11.h against a brute-force reference built here.
 * maskOfType maps each filter type to a mask side and shape. medianReference applies
 * qvtest::referenceMedian at every pixel whose mask fits inside the image and copies the rest.
 * checkAgainstReference runs an in-place filter that takes a caller work image over types -1 to 5
 * and random sizes. Further tests compare the allocating and three-plane forms, spot and line
 * behaviour, the separable three-tap median, independence from fresh work memory, and images left
 * untouched when an allocation fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "rklib/src/filters/tvgauss11.h"
#include "tests/support/median_reference.h"
#include "tests/support/pimg_samples.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

using qvtest::fillRandom;
using qvtest::pixels;
using qvtest::planeOf;

// The mask side of each type and whether it is the cross; side 0 for types that
// filter nothing.
struct TypeMask {
  // Width and height of the mask in pixels, so the filtered border is side / 2 wide; 0 marks a
  // type that changes nothing.
  int side;
  bool cross;
};
// Every type outside 1 to 4, including the -1, 0 and 5 the sweep tries, falls to side 0, so the
// reference returns the input unchanged for it.
TypeMask maskOfType(int type) {
  switch (type) {
    case 1:
      return {3, true};
    case 2:
      return {3, false};
    case 3:
      return {5, false};
    case 4:
      return {7, false};
    default:
      return {0, false};
  }
}

template <class T>
std::vector<T> medianReference(const std::vector<T>& in, int w, int h, int type) {
  const TypeMask m = maskOfType(type);
  std::vector<T> out = in;
  const int r = m.side / 2;
  // Returns before the loops, because with r = 0 they would cover every pixel with a zero-sized
  // mask.
  if (m.side == 0) return out;
  for (int y = r; y < h - r; ++y)
    for (int x = r; x < w - r; ++x)
      out[static_cast<std::size_t>(y) * w + x] = qvtest::referenceMedian(in, w, x, y, m.side, m.side, m.cross);
  return out;
}

template <class T>
void checkAgainstReference(int (*filter)(PIMG<T>*, int, PIMG<T>*), double lo, double hi) {
  qvtest::Rng rng(21);
  for (int type = -1; type <= 5; ++type) {
    // Clamped to 1 so that types with side 0 still draw sizes from 1 upward.
    const int side = std::max(maskOfType(type).side, 1);
    for (int trial = 0; trial < 4; ++trial) {
      // Trial 0 uses an image exactly the mask's size, so only the centre pixel lies inside; other
      // trials draw up to 40x25.
      const int w = trial == 0 ? side : rng.uniformInt(side, 40), h = trial == 0 ? side : rng.uniformInt(side, 25);
      ScopedImg<PIMG<T>> img, work;
      allocImg(img.get(), makeSize(w, h));
      allocImg(work.get(), makeSize(3, 2));  // another size: the copy gives it the image's
      // Few distinct values on odd trials, so that ties are common.
      fillRandom(*img, trial % 2 ? lo : -3, trial % 2 ? hi : 4, 100 * type + trial);
      const auto in = pixels(*img);
      // Even types that filter nothing must report 1.
      ASSERT_EQ(filter(img.get(), type, work.get()), 1);
      ASSERT_EQ(pixels(*img), medianReference(in, w, h, type)) << "type " << type << " " << w << "x" << h;
      // Requires the work image to end as a full copy of the input at the image's size, not its
      // allocated 3x2.
      ASSERT_EQ(pixels(*work), in);
    }
  }
}

TEST(MedianByType, EqualsBruteForceForEveryTypeAndElementType) {
  // The upper bounds 256 and 32768 cover the full range of each element type.
  checkAgainstReference<unsigned char>(medianByType_8u, 0, 256);
  checkAgainstReference<short>(medianByType_16s, -32768, 32768);
}

TEST(MedianByType, AllocatingAndThreePlaneFormsEqualTheCallerWorkForm) {
  for (int type : {0, 1, 2, 3, 4}) {
    ScopedImg<PIMG3<short>> img3;
    // One 23x17 image with three planes; each plane gets its own seed below.
    allocImg3_16s(img3.get(), 23, 17);
    std::vector<short> expected;
    for (int p = 0; p < 3; ++p) {
      const PIMG<short> plane = planeOf(*img3, p);
      fillRandom(plane, -500, 500, 40 + p);
      ScopedImg<PIMG<short>> copy, work;
      allocImg_16s(copy.get(), 23, 17);
      // An empty work record, which the filter has to size itself.
      initImg(work.get());
      // Each plane is filtered alone through the caller-work form, and the results are collected
      // in plane order 0, 1, 2 as the expected values.
      EXPECT_EQ(prim::copy(plane.data, plane.step, copy->data, copy->step, prim::Size{23, 17}), prim::kOk);
      medianByType_16s(copy.get(), type, work.get());
      const auto v = pixels(*copy);
      expected.insert(expected.end(), v.begin(), v.end());
    }
    ScopedImg<PIMG<short>> one;
    allocImg_16s(one.get(), 23, 17);
    // Plane 1 goes through the allocating form, so it is compared with the second slice of
    // `expected`, elements 391 to 781.
    EXPECT_EQ(prim::copy(img3->data[1], img3->step, one->data, one->step, prim::Size{23, 17}), prim::kOk);
    ASSERT_EQ(medianByTypeAlloc_16s(one.get(), type), 1);
    EXPECT_EQ(pixels(*one), std::vector<short>(expected.begin() + 23 * 17, expected.begin() + 2 * 23 * 17));
    // The three-plane form filters in place without a work argument and must match each plane
    // filtered alone.
    ASSERT_EQ(medianByType_16sP3(img3.get(), type), 1);
    std::vector<short> got;
    for (int p = 0; p < 3; ++p) {
      const auto v = pixels(planeOf(*img3, p));
      got.insert(got.end(), v.begin(), v.end());
    }
    EXPECT_EQ(got, expected) << type;
  }
}

TEST(MedianByType, SpotsVanishAndThinLinesSurviveOnlyTheCross) {
  for (int type = 1; type <= 4; ++type) {
    ScopedImg<PIMG<unsigned char>> img, work;
    allocImg_8u(img.get(), 15, 15);
    initImg(work.get());
    EXPECT_EQ(setImg_8u(10, img.get()), prim::kOk);
    // Only one sample in any mask, whether the 5-sample cross or the 9-, 25- or 49-sample square,
    // is 200, so the median is the background 10.
    img->row(7)[7] = 200;
    medianByType_8u(img.get(), type, work.get());
    EXPECT_EQ(img->row(7)[7], 10) << type;
  }
  for (bool horizontal : {true, false}) {
    for (int type : {1, 2}) {
      ScopedImg<PIMG<unsigned char>> img, work;
      allocImg_8u(img.get(), 9, 9);
      initImg(work.get());
      EXPECT_EQ(setImg_8u(0, img.get()), prim::kOk);
      // A full line of 255 through row 4 or column 4 on a black image.
      for (int i = 0; i < 9; ++i) (horizontal ? img->row(4)[i] : img->row(i)[4]) = 255;
      medianByType_8u(img.get(), type, work.get());
      // At the centre the cross holds three line samples out of five, giving a median of 255. The
      // 3x3 square holds three out of nine, giving 0.
      EXPECT_EQ(img->row(4)[4], type == 1 ? 255 : 0) << type << horizontal;
    }
  }
  // On a 3x3 image the cross changes only the centre.
  ScopedImg<PIMG<short>> img, work;
  allocImg_16s(img.get(), 3, 3);
  initImg(work.get());
  // The cross at the centre sees 1 above, 2 left, 8 centre, 3 right and 4 below; sorted as 1 2 3 4
  // 8, the median is 3. Border pixels lie outside every mask and stay.
  const short v[9] = {9, 1, 9, 2, 8, 3, 9, 4, 9};
  for (int i = 0; i < 9; ++i) img->row(i / 3)[i % 3] = v[i];
  medianByType_16s(img.get(), 1, work.get());
  EXPECT_EQ(pixels(*img), (std::vector<short>{9, 1, 9, 2, 3, 3, 9, 4, 9}));
}

// The vertical three-tap median into the work image, then the horizontal one
// back, per the definition.
std::vector<unsigned char> median3VHReference(const std::vector<unsigned char>& in, int w, int h) {
  // Median of three as max(min(a,b), min(max(a,b),c)); for 5, 1, 3 that is max(1, min(5,3)) = 3.
  const auto med3 = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
  // Both start as copies, so the one-pixel frame of work and out keeps the input values.
  std::vector<unsigned char> work = in, out = in;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      work[y * w + x] = static_cast<unsigned char>(med3(in[(y - 1) * w + x], in[y * w + x], in[(y + 1) * w + x]));
  // The horizontal pass reads work columns 0 and w-1, which the vertical pass never wrote and
  // which therefore still hold input values.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      out[y * w + x] = static_cast<unsigned char>(med3(work[y * w + x - 1], work[y * w + x], work[y * w + x + 1]));
  return out;
}

TEST(Median3VH, IsTwoThreeTapPassesThroughTheFrameNotASquareMedian) {
  qvtest::Rng rng(5);
  for (int trial = 0; trial < 6; ++trial) {
    const int w = trial == 0 ? 3 : rng.uniformInt(3, 40), h = trial == 0 ? 3 : rng.uniformInt(3, 30);
    ScopedImg<PIMG<unsigned char>> img, work;
    allocImg_8u(img.get(), w, h);
    allocImg_8u(work.get(), w, h);
    fillRandom(*img, 0, 256, 70 + trial);
    // A frame unlike the interior: the first and last interior columns must
    // read it.
    for (int y = 0; y < h; ++y) img->row(y)[0] = img->row(y)[w - 1] = 255;
    const auto in = pixels(*img);
    // The work image is allocated at the image's size here.
    ASSERT_EQ(median3VH_8u(img.get(), work.get()), 1);
    EXPECT_EQ(pixels(*img), median3VHReference(in, w, h)) << w << "x" << h;
  }
  // Rows 0 9 0 / 9 9 0 / 0 9 0: the square median of the centre is 0 (five
  // zeros), the separable one 9.
  ScopedImg<PIMG<unsigned char>> img, work;
  allocImg_8u(img.get(), 3, 3);
  initImg(work.get());
  // The vertical pass changes only the centre of work (median of 9, 9, 9 is 9). Work's frame keeps
  // the input row 9 9 0, so the horizontal median of 9, 9, 0 at the centre is 9.
  const unsigned char v[9] = {0, 9, 0, 9, 9, 0, 0, 9, 0};
  for (int i = 0; i < 9; ++i) img->row(i / 3)[i % 3] = v[i];
  median3VH_8u(img.get(), work.get());
  EXPECT_EQ(img->row(1)[1], 9);
  EXPECT_EQ(work->width, 3);  // an empty work record was given the image's size
  // The same 3x3 data through the square reference gives 0, which shows the two definitions
  // differ.
  EXPECT_EQ(qvtest::referenceMedian(std::vector<unsigned char>(v, v + 9), 3, 1, 1, 3, 3, false), 0);
}

TEST(Medians, ResultsDoNotDependOnWhatFreshWorkImagesHold) {
  // Each lambda allocates its own images, so every work image a filter creates comes from the
  // hooked allocator.
  const std::function<std::vector<short>()> runs[] = {[] {
                                                        ScopedImg<PIMG<short>> img;
                                                        allocImg_16s(img.get(), 31, 19);
                                                        fillRandom(*img, -900, 900, 3);
                                                        medianByTypeAlloc_16s(img.get(), 3);
                                                        return pixels(*img);
                                                      },
                                                      [] {
                                                        ScopedImg<PIMG3<short>> img;
                                                        allocImg3_16s(img.get(), 31, 19);
                                                        for (int p = 0; p < 3; ++p)
                                                          fillRandom(planeOf(*img, p), -900, 900, 4 + p);
                                                        medianByType_16sP3(img.get(), 4);
                                                        std::vector<short> v;
                                                        for (int p = 0; p < 3; ++p) {
                                                          const auto plane = pixels(planeOf(*img, p));
                                                          v.insert(v.end(), plane.begin(), plane.end());
                                                        }
                                                        return v;
                                                      },
                                                      [] {
                                                        ScopedImg<PIMG<unsigned char>> img, work;
                                                        allocImg_8u(img.get(), 31, 19);
                                                        allocImg_8u(work.get(), 31, 19);
                                                        fillRandom(*img, 0, 256, 5);
                                                        median3VH_8u(img.get(), work.get());
                                                        // The second filter reuses the work image that
                                                        // median3VH_8u left filled.
                                                        medianByType_8u(img.get(), 2, work.get());
                                                        const auto v = pixels(*img);
                                                        return std::vector<short>(v.begin(), v.end());
                                                      }};
  for (const auto& run : runs) {
    // The same chain runs once with new blocks filled with 0x00 and once with 0xff. Any read of a
    // work sample the filter never wrote would make the two results differ.
    prim::hooks::fillNewBlocks(0x00);
    const auto a = run();
    prim::hooks::fillNewBlocks(0xff);
    const auto b = run();
    prim::hooks::fillNewBlocks(-1);
    EXPECT_EQ(a, b);
  }
}

TEST(Medians, AllocatingFormsThrowMemoryExceptionBeforeWriting) {
  ScopedImg<PIMG<short>> img;
  allocImg_16s(img.get(), 12, 12);
  ScopedImg<PIMG3<short>> img3;
  allocImg3_16s(img3.get(), 12, 12);
  EXPECT_EQ(setImg_16s(7, img.get()), prim::kOk);
  const auto before = pixels(*img);
  // Makes the first allocation fail, so the allocating form must throw before it writes into the
  // image.
  prim::hooks::failAllocations(1);
  EXPECT_THROW(medianByTypeAlloc_16s(img.get(), 2), MemoryException);
  prim::hooks::failAllocations(1);
  EXPECT_THROW(medianByType_16sP3(img3.get(), 2), MemoryException);
  prim::hooks::failAllocations(0);
  // The 16-bit image still holds the value 7 everywhere after the throw.
  EXPECT_EQ(pixels(*img), before);
}

}  // namespace

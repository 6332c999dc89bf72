/*
 * Checks the conversion of ARGB frames into three separate Y, Cb and Cr planes, in 8 and 16 bits,
 * for a destination window placed at any offset over the source. randomFrame supplies the colour
 * channels, and referencePixel gives the expected samples through the shared YCbCr references.
 * Planes places each destination view inside a larger block pre-filled with 99, so a stray write
 * shows up. The two load overloads let the templated clipping check call one name for either
 * sample type. Further tests cover 16-bit truncation and saturation, the three-plane record and
 * three-byte RGB entries, differing or absent planes, refused arguments, and independence from
 * what new allocations hold.
 */
#include "rklib/src/frames/argb_to_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;

// Fills only channels 1 to 3 with uniform values in [0, top] from an Rng seeded with `seed`, so
// the same seed always rebuilds the same frame; channel 0 keeps whatever ArgbBuffer starts with.
template <class T>
ArgbBuffer<T> randomFrame(int w, int h, int top, std::uint64_t seed, bool bottomUp = false) {
  ArgbBuffer<T> buf(w, h, bottomUp);
  qvtest::Rng rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 1; c < 4; ++c) buf.at(x, y, c) = static_cast<T>(rng.uniformInt(0, top));
  return buf;
}

template <class T>
std::array<int, 3> referencePixel(const ArgbBuffer<T>& src, int x, int y) {
  // Channels 1, 2 and 3 are read as R, G and B. The 8-bit or 16-bit reference is chosen at compile
  // time from the sample size.
  const int r = src.at(x, y, 1), g = src.at(x, y, 2), b = src.at(x, y, 3);
  if constexpr (sizeof(T) == 1)
    return qvtest::ycbcr8(r, g, b);
  else
    return qvtest::ycbcr16(r, g, b);
}

// Three planes of W x H as separate records, each a view inside a larger block so that a write outside shows.
template <class T>
struct Planes {
  // Each block is w + 4 wide and h + 2 + k tall, leaving two columns on each side and at least one
  // row above and below the view. Because k adds a row per plane, the three blocks never share a
  // height.
  Planes(int w, int h) : w(w), h(h) {
    for (int k = 0; k < 3; ++k) {
      allocImg(owner[k].get(), makeSize(w + 4, h + 2 + k));  // the steps differ only if w + 4 crosses 32 bytes
      setImgAll(*owner[k], T(99));
      // The view begins at row 1, column 2 of its block and uses the block's step, so its rows
      // stride over the margins.
      view[k] = PIMG<T>{owner[k]->row(1) + 2, owner[k]->step, w, h};
    }
  }
  // Fills `width` samples per row and leaves any padding beyond them alone.
  static void setImgAll(PIMG<T>& p, T v) {
    for (int y = 0; y < p.height; ++y) std::fill(p.row(y), p.row(y) + p.width, v);
  }
  // Samples outside the views keep 99.
  bool framesIntact() const {
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < owner[k]->height; ++y)
        for (int x = 0; x < owner[k]->width; ++x) {
          // The window here must match the row 1, column 2 origin the constructor gives each view.
          const bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 1 + h;
          if (!inside && owner[k]->row(y)[x] != T(99)) return false;
        }
    return true;
  }
  int w, h;
  ScopedImg<PIMG<T>> owner[3];
  PIMG<T> view[3];
};

// Both overloads pass the three views and a null last argument and return the entry's result; the
// tests expect 1 on success.
int load(const ArgbBuffer<unsigned char>& src, int x, int y, Planes<unsigned char>& p) {
  return argbToPlanes_8u(const_cast<ArgbBuffer<unsigned char>&>(src).data(), src.stride, src.width, src.height, x, y,
                         &p.view[0], &p.view[1], &p.view[2], nullptr);
}
int load(const ArgbBuffer<short>& src, int x, int y, Planes<short>& p) {
  return argbToPlanes_16s(const_cast<ArgbBuffer<short>&>(src).data(), src.stride, src.width, src.height, x, y,
                          &p.view[0], &p.view[1], &p.view[2], nullptr);
}

// Top-left corner of the destination window in source coordinates; either coordinate may be
// negative or lie past the frame.
struct Offset {
  int x, y;
};

// Destination sample (i, j) is the conversion of source pixel (clamp(x + i), clamp(y + j)).
template <class T>
void checkClipping(int top) {
  // The window is smaller than the source, but the offsets push it partly or wholly outside. For
  // {sw + 5, 2}, every column clamps to x = 12. For {-w - 3, -h - 9} = {-14, -16}, o.x + i runs
  // from -14 to -4 and clamps to 0, so every sample equals pixel (0, 0).
  const int sw = 13, sh = 9, w = 11, h = 7;
  // Both row orders are tried. The reference reads through src.at, so the expected values stay the
  // same while the memory layout flips.
  for (bool bottomUp : {false, true}) {
    const auto src = randomFrame<T>(sw, sh, top, 5, bottomUp);
    const Offset offsets[] = {{0, 0},           {-2, 0},  {3, -4},  {sw - 2, sh - 1}, {sw + 5, 2},
                              {-w - 3, -h - 9}, {-1, sh}, {-40, 3}, {4, -h}};
    for (const Offset o : offsets) {
      SCOPED_TRACE(::testing::Message() << "offset " << o.x << "," << o.y << " bottom-up " << bottomUp);
      Planes<T> p(w, h);
      ASSERT_EQ(load(src, o.x, o.y, p), 1);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          const auto ref = referencePixel(src, std::clamp(o.x + i, 0, sw - 1), std::clamp(o.y + j, 0, sh - 1));
          for (int k = 0; k < 3; ++k) ASSERT_EQ(p.view[k].row(j)[i], ref[k]) << i << "," << j << " plane " << k;
        }
      // No sample of any block outside its view may have changed.
      EXPECT_TRUE(p.framesIntact());
    }
  }
}

TEST(ArgbToPlanes, EightBitWindowsReplicateTheNearestSourcePixel) {
  checkClipping<unsigned char>(255);
}
TEST(ArgbToPlanes, SixteenBitWindowsReplicateTheNearestSourcePixel) {
  checkClipping<short>(32767);
}

// The edge case of the contract: offset (-2, 0) on a source as wide as the destination.
TEST(ArgbToPlanes, ANegativeOffsetShiftsAndFillsTheLeftColumns) {
  const auto src = randomFrame<unsigned char>(10, 4, 255, 8);
  Planes<unsigned char> p(10, 4), at0(10, 4);
  ASSERT_EQ(load(src, -2, 0, p), 1);
  ASSERT_EQ(load(src, 0, 0, at0), 1);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 4; ++y) {
      // Columns 0 and 1 come from source x = -2 and -1, which both clamp to column 0; column x
      // from 2 on is source column x - 2.
      EXPECT_EQ(p.view[k].row(y)[0], at0.view[k].row(y)[0]);
      EXPECT_EQ(p.view[k].row(y)[1], at0.view[k].row(y)[0]);
      for (int x = 2; x < 10; ++x) EXPECT_EQ(p.view[k].row(y)[x], at0.view[k].row(y)[x - 2]);
    }
}

TEST(ArgbToPlanes, SixteenBitValuesTruncateTowardZeroAndSaturate) {
  // Inputs whose float luma lies just below an integer, and between -1 and 0; chroma above 32767 from
  // out-of-range (negative) host samples.
  int nearInteger = -1, belowZero = -1;
  // Every 16-bit blue value is searched with red and green at 0, stopping once both cases are
  // found. The match is stored as b + 32768 so that a find is never negative and the -1 "not
  // found" marker stays distinct.
  for (int b = -32768; b <= 32767 && (nearInteger < 0 || belowZero < 0); ++b) {
    const float y = qvtest::floatPixel(0.f, 0.f, static_cast<float>(b), true)[0];
    const float frac = y - std::floor(y);
    if (nearInteger < 0 && y > 1 && frac >= 0.99f) nearInteger = b + 32768;
    if (belowZero < 0 && y < 0 && y > -1) belowZero = b + 32768;
  }
  ASSERT_GE(nearInteger, 0);
  ASSERT_GE(belowZero, 0);
  // One row of three pixels, one for each case checked below.
  ArgbBuffer<short> src(3, 1);
  // Subtracting 32768 undoes the offset the search stored.
  const short pixels[3][3] = {{0, 0, static_cast<short>(nearInteger - 32768)},
                              {0, 0, static_cast<short>(belowZero - 32768)},
                              {-32768, -32768, 32767}};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) src.at(x, 0, c + 1) = pixels[x][c];
  Planes<short> p(3, 1);
  ASSERT_EQ(load(src, 0, 0, p), 1);
  // The expected luma is the float reference floored, which for a positive value is truncation
  // toward zero.
  const float y0 = qvtest::floatPixel(0.f, 0.f, pixels[0][2], true)[0];
  EXPECT_EQ(p.view[0].row(0)[0], static_cast<short>(std::floor(y0)));  // n + 0.99 gives n
  EXPECT_EQ(p.view[0].row(0)[1], 0);                                   // -0.x gives 0
  EXPECT_EQ(p.view[1].row(0)[2], 32767);                               // Cb far above the range
}

TEST(ArgbToPlanes, ThreePlaneRecordAndRgbPixelsLoadAlike) {
  const int w = 9, h = 6;
  // The separate-plane load at offset (-3, 2) is the reference the record entry must reproduce
  // sample for sample.
  const auto src = randomFrame<unsigned char>(w, h, 255, 3);
  Planes<unsigned char> ref(w, h);
  ASSERT_EQ(load(src, -3, 2, ref), 1);
  ScopedImg<PIMG3<unsigned char>> rec;
  allocImg3_8u(rec.get(), w, h);
  ASSERT_EQ(
      argbToPlanes3_8u(const_cast<ArgbBuffer<unsigned char>&>(src).data(), src.stride, w, h, -3, 2, rec.get(), nullptr),
      1);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(rec->row(k, y)[x], ref.view[k].row(y)[x]);

  // Three-byte pixels with fewer rows than the record: the missing rows repeat the last source row.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * 3 * (h - 2));
  // Copies source rows 0 to h - 3 as tightly packed R, G, B triples with a row stride of w * 3.
  for (int y = 0; y < h - 2; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) rgb[(y * w + x) * 3 + c] = src.at(x, y, c + 1);
  // Unlike the ARGB entries, this entry returns 0 on success and named status codes on failure.
  ASSERT_EQ(rgbToPlanes3_8u(rgb.data(), w * 3, w, h - 2, rec.get(), nullptr), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With h = 6 the source has rows 0 to 3, so record rows 4 and 5 must equal row 3, which is
      // what min(y, h - 3) picks.
      const auto e = referencePixel(src, x, std::min(y, h - 3));
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rec->row(k, y)[x], e[k]) << x << "," << y;
    }
}

TEST(ArgbToPlanes, PlanesOfDifferentStepsOrLeftOutAreServed) {
  const int w = 40, h = 5;
  const auto src = randomFrame<unsigned char>(w, h, 255, 4);
  Planes<unsigned char> ref(w, h);
  ASSERT_EQ(load(src, 1, -1, ref), 1);
  ScopedImg<PIMG<unsigned char>> y, cb, wide;
  allocImg_8u(y.get(), w, h);
  allocImg_8u(cb.get(), w, h);
  // The Cr plane lives in a block 64 samples wider, so its step differs from the Y and Cb planes.
  allocImg_8u(wide.get(), w + 64, h);  // a longer step
  // A w-wide view at the start of the wide block that keeps that block's longer step.
  PIMG<unsigned char> cr{wide->data, wide->step, w, h};
  ASSERT_EQ(argbToPlanes_8u(const_cast<ArgbBuffer<unsigned char>&>(src).data(), src.stride, w, h, 1, -1, y.get(),
                            cb.get(), &cr, nullptr),
            1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      ASSERT_EQ(y->row(j)[i], ref.view[0].row(j)[i]);
      ASSERT_EQ(cb->row(j)[i], ref.view[1].row(j)[i]);
      ASSERT_EQ(cr.row(j)[i], ref.view[2].row(j)[i]);
    }
  ScopedImg<PIMG<unsigned char>> lumaOnly;
  allocImg_8u(lumaOnly.get(), w, h);
  // With both chroma pointers null, only the luma is written, and it must still match the
  // reference.
  ASSERT_EQ(argbToPlanes_8u(const_cast<ArgbBuffer<unsigned char>&>(src).data(), src.stride, w, h, 1, -1, lumaOnly.get(),
                            nullptr, nullptr, nullptr),
            1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) ASSERT_EQ(lumaOnly->row(j)[i], ref.view[0].row(j)[i]);
}

TEST(ArgbToPlanes, RefusesWhatCannotBeReadOrWritten) {
  auto src = randomFrame<unsigned char>(6, 4, 255, 1);
  Planes<unsigned char> p(6, 4);
  EXPECT_EQ(argbToPlanes_8u(nullptr, src.stride, 6, 4, 0, 0, &p.view[0], &p.view[1], &p.view[2], nullptr), 0);
  // A stride of 20 bytes is short of the 6 * 4 = 24 bytes one ARGB row needs.
  EXPECT_EQ(argbToPlanes_8u(src.data(), 20, 6, 4, 0, 0, &p.view[0], &p.view[1], &p.view[2], nullptr), 0);
  EXPECT_EQ(argbToPlanes_8u(src.data(), src.stride, 0, 4, 0, 0, &p.view[0], &p.view[1], &p.view[2], nullptr), 0);
  // A Cb view one sample narrower than the 6-wide window.
  PIMG<unsigned char> small{p.view[1].data, p.view[1].step, 5, 4};
  EXPECT_EQ(argbToPlanes_8u(src.data(), src.stride, 6, 4, 0, 0, &p.view[0], &small, &p.view[2], nullptr), 0);
  PIMG<unsigned char> noBlock{nullptr, 0, 6, 4};
  EXPECT_EQ(argbToPlanes_8u(src.data(), src.stride, 6, 4, 0, 0, &p.view[0], &p.view[1], &noBlock, nullptr), 0);
  EXPECT_EQ(argbToPlanes3_8u(nullptr, src.stride, 6, 4, 0, 0, nullptr, nullptr), 0);
  ArgbBuffer<short> wide(6, 4);
  Planes<short> q(6, 4);
  // Six 16-bit ARGB pixels need 48 bytes, so a stride of 40 is too short.
  EXPECT_EQ(argbToPlanes_16s(wide.data(), 40, 6, 4, 0, 0, &q.view[0], &q.view[1], &q.view[2], nullptr), 0);
  EXPECT_EQ(rgbToPlanes3_8u(nullptr, 18, 6, 4, nullptr, nullptr), prim::kNullPtr);
  // Three-byte pixels need 6 * 3 = 18 bytes per row; 17 is one short.
  EXPECT_EQ(rgbToPlanes3_8u(src.data(), 17, 6, 4, nullptr, nullptr), prim::kStepErr);
  EXPECT_EQ(rgbToPlanes3_8u(src.data(), 18, 6, 0, nullptr, nullptr), prim::kSizeErr);
  // None of the refused calls may have written into the views.
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(p.view[k].row(y)[x], 99);
        ASSERT_EQ(q.view[k].row(y)[x], 99);
      }
}

TEST(ArgbToPlanes, ScratchIsIndependentOfAllocatorContents) {
  const auto src = randomFrame<short>(17, 9, 32767, 2);
  std::vector<short> first;
  // The same conversion runs once with new blocks filled with 0x00 and once with 0xff. `first`
  // keeps the first run's samples for comparison.
  for (int fill : {0x00, 0xff}) {
    prim::hooks::fillNewBlocks(fill);
    Planes<short> p(17, 9);
    ASSERT_EQ(load(src, -4, 3, p), 1);
    std::vector<short> got;
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < 9; ++y) got.insert(got.end(), p.view[k].row(y), p.view[k].row(y) + 17);
    if (first.empty())
      first = got;
    else
      EXPECT_EQ(got, first);
  }
  // The hook is reset with -1 once both fills are done.
  prim::hooks::fillNewBlocks(-1);
}

}  // namespace

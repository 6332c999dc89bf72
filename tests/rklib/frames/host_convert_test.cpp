/*
 * Checks the host buffer converters against naive loops and qvtest reference conversions. Covered
 * are in-place colour type changes on four-sample pixels, the red-blue swap, region copies and
 * edge-replicating crops between three- and four-sample layouts, field and frame row copies, plane
 * and phase stores, luma and float tile loads, a 16-bit YUV load and the tile iterator. Buffers
 * come from ArgbBuffer or from seeded random samples, with markers or fill values around the
 * written area so that a stray write shows. Every converter reports 1 on success; the last test
 * gives each one bad input and requires 0 and unchanged buffers.
 */
#include "rklib/src/frames/host_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;
using u8 = unsigned char;

// Writes samples 1..3 of every pixel with seeded values in [lo, hi]; sample 0 keeps whatever
// ArgbBuffer put there, so tests can check that it survives.
template <class T>
void fillColours(ArgbBuffer<T>& b, int lo, int hi, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      for (int c = 1; c < 4; ++c) b.at(x, y, c) = static_cast<T>(rng.uniformInt(lo, hi));
}

// The same seed always gives the same samples, so a failure reproduces.
template <class T>
std::vector<T> randomSamples(std::size_t n, int lo, int hi, std::uint64_t seed) {
  qvtest::Rng rng(seed);
  std::vector<T> v(n);
  for (auto& s : v) s = static_cast<T>(rng.uniformInt(lo, hi));
  return v;
}

// Allocates the three planes at w x h before filling them; only the first w samples of each row
// are written, so any row padding stays as allocated.
template <class T>
void fillPlanes(PIMG3<T>* p, int w, int h, int lo, int hi, std::uint64_t seed) {
  allocImg3(p, makeSize(w, h));
  qvtest::Rng rng(seed);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p->row(k, y)[x] = static_cast<T>(rng.uniformInt(lo, hi));
}

// Clamps a coordinate into 0..n-1, the edge-replication rule that the crop, luma and float tests
// expect: for n 10, -3 becomes 0 and 12 becomes 9.
int clampi(int v, int n) {
  return std::clamp(v, 0, n - 1);
}

// Samples 1..3 of a buffer, kept apart from it (a copied buffer would still point at the original's pixels).
template <class T>
struct Colours {
  explicit Colours(const ArgbBuffer<T>& b) : width(b.width), v(b.colours()) {}
  // Colour c of pixel (x, y) sits at (y * width + x) * 3 + c - 1; for width 13, pixel (2, 1) and c
  // 1, that is index 45.
  int at(int x, int y, int c) const { return v[(static_cast<std::size_t>(y) * width + x) * 3 + c - 1]; }
  int width;
  std::vector<T> v;
};

// Takes v in the order colours() yields it, row by row and three samples per pixel, matching the
// index used in Colours::at.
template <class T>
void setColours(ArgbBuffer<T>& b, const std::vector<T>& v) {
  std::size_t i = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      for (int c = 1; c < 4; ++c) b.at(x, y, c) = v[i++];
}

TEST(HostConvert, ColourTypeZeroConvertsBytesOneToThreeAndKeepsByteZero) {
  ArgbBuffer<u8> f(13, 7);
  fillColours(f, 0, 255, 3);
  const Colours<u8> before(f);
  // Type 0 is the 8-bit conversion: each pixel must equal qvtest::ycbcr8 of its original samples
  // 1..3.
  ASSERT_EQ(colorTypeFromRGB(0, f.data(), f.stride, f.width, f.height), 1);
  EXPECT_TRUE(f.untouchedOutsideColours());
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const auto e = qvtest::ycbcr8(before.at(x, y, 1), before.at(x, y, 2), before.at(x, y, 3));
      for (int c = 0; c < 3; ++c) ASSERT_EQ(f.at(x, y, c + 1), e[c]);
    }
  const Colours<u8> ycc(f);
  // The reverse conversion is compared with rgb8 of the YCbCr values actually stored, not with the
  // original RGB, so rounding loss over the round trip is not part of the check.
  ASSERT_EQ(colorTypeToRGB(0, f.data(), f.stride, f.width, f.height), 1);
  EXPECT_TRUE(f.untouchedOutsideColours());  // byte 0 of every pixel, the last one of the last row too
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const auto e = qvtest::rgb8(ycc.at(x, y, 1), ycc.at(x, y, 2), ycc.at(x, y, 3));
      for (int c = 0; c < 3; ++c) ASSERT_EQ(f.at(x, y, c + 1), e[c]);
    }
}

TEST(HostConvert, ColourTypesOneAndTwoAndUnknownTypes) {
  ArgbBuffer<unsigned short> f(5, 4);
  // Sixteen-bit samples are kept within 0..32768.
  fillColours(f, 0, 32768, 4);
  ArgbBuffer<unsigned short> ref(5, 4);
  // ref gets the same colours and is converted by the AC4 routines directly; type 1 must give
  // identical samples in both directions.
  setColours(ref, f.colours());
  ASSERT_EQ(colorTypeFromRGB(1, f.data(), f.stride, f.width, f.height), 1);
  ASSERT_EQ(RGB2YCbCr_16u_AC4(ref.data(), ref.stride, ref.width, ref.height), 1);
  EXPECT_EQ(f.colours(), ref.colours());
  ASSERT_EQ(colorTypeToRGB(1, f.data(), f.stride, f.width, f.height), 1);
  ASSERT_EQ(YCbCr2RGB_16u_AC4(ref.data(), ref.stride, ref.width, ref.height), 1);
  EXPECT_EQ(f.colours(), ref.colours());

  ArgbBuffer<u8> g(6, 3);
  fillColours(g, 0, 255, 5);
  const auto before = g.colours();
  // Type 2 reports success but changes no sample, which the final comparison with before confirms.
  EXPECT_EQ(colorTypeToRGB(2, g.data(), g.stride, g.width, g.height), 1);
  EXPECT_EQ(colorTypeFromRGB(2, g.data(), g.stride, g.width, g.height), 1);
  // Types outside 0..2 return 0 and leave the buffer as it was.
  for (int type : {-1, 3, 100}) {
    EXPECT_EQ(colorTypeToRGB(type, g.data(), g.stride, g.width, g.height), 0);
    EXPECT_EQ(colorTypeFromRGB(type, g.data(), g.stride, g.width, g.height), 0);
  }
  EXPECT_EQ(g.colours(), before);
  EXPECT_TRUE(g.untouchedOutsideColours());
}

TEST(HostConvert, SwapRedBlueExchangesBytesZeroAndTwo) {
  ArgbBuffer<u8> f(4, 3);
  // No fill here: the buffer's initial contents, all four samples of each pixel, are recorded
  // before the swap.
  std::vector<u8> was;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) was.push_back(f.at(x, y, c));
  ASSERT_EQ(swapRB_8uC4(f.data(), f.stride, 4, 3), 1);
  std::size_t i = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x, i += 4) {
      // Samples 0 and 2 trade places, while 1 and 3 stay where they are.
      EXPECT_EQ(f.at(x, y, 0), was[i + 2]);
      EXPECT_EQ(f.at(x, y, 1), was[i + 1]);
      EXPECT_EQ(f.at(x, y, 2), was[i]);
      EXPECT_EQ(f.at(x, y, 3), was[i + 3]);
    }
}

// Region copies against a naive loop: the region's pixels take the source's samples, everything else keeps its
// marker.
template <class S, class D, class Copy, class Rule>
void checkRegionCopy(Copy copy, int first, Rule rule, int lo, int hi) {
  // Source rows hold 9 pixels of 3 samples plus 2 spare samples, 29 per row; the 6 x 4 block at
  // source (1, 2) lands at destination (2, 3). first is where the three colours begin in a
  // destination pixel: 1 leaves sample 0 alone, and 0 leaves sample 3 alone.
  const int sw = 9, sh = 7, srcStep = sw * 3 + 2;  // in samples
  const auto src = randomSamples<S>(static_cast<std::size_t>(srcStep) * sh, lo, hi, 7);
  ArgbBuffer<D> dst(11, 8);
  // A second buffer of the same size supplies the marker that each untouched sample must keep.
  const ArgbBuffer<D> before(11, 8);
  const int dstX = 2, dstY = 3, w = 6, h = 4, srcX = 1, srcY = 2;
  ASSERT_EQ(copy(dst, src.data(), srcStep, dstX, dstY, w, h, srcX, srcY), 1);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      for (int c = 0; c < 4; ++c) {
        // k maps destination sample c to a source sample; with first 1, destination pixel (2, 3)
        // and c 1, it reads src[2 * 29 + 1 * 3 + 0], the first sample of source pixel (1, 2).
        const int k = c - first;
        const bool in = x >= dstX && x < dstX + w && y >= dstY && y < dstY + h && k >= 0 && k < 3;
        const int e = in ? rule(src[static_cast<std::size_t>(srcY + y - dstY) * srcStep + (srcX + x - dstX) * 3 + k])
                         : before.at(x, y, c);
        ASSERT_EQ(dst.at(x, y, c), static_cast<D>(e)) << x << "," << y << "," << c;
      }
}

TEST(HostConvert, RegionCopiesMoveThreeSamplesIntoTheRegionOnly) {
  // same keeps values as they are; the 16s16u rule below sends negative samples to 0.
  const auto same = [](int v) { return v; };
  checkRegionCopy<short, unsigned short>(
      [](ArgbBuffer<unsigned short>& d, const short* s, int ss, int dx, int dy, int w, int h, int sx, int sy) {
        // The destination stride is halved because these 16-bit routines take their step in
        // samples, while the 8-bit routines get the stride as it is.
        return rgbToARGB_16s16u(static_cast<unsigned short*>(d.data()), d.stride / 2, dx, dy, w, h, s, ss, sx, sy);
      },
      1, [](int v) { return v < 0 ? 0 : v; }, -5, 32767);
  checkRegionCopy<short, short>(
      [](ArgbBuffer<short>& d, const short* s, int ss, int dx, int dy, int w, int h, int sx, int sy) {
        return rgbToARGB_16s(static_cast<short*>(d.data()), d.stride / 2, dx, dy, w, h, s, ss, sx, sy);
      },
      1, same, -300, 32767);
  checkRegionCopy<u8, u8>(
      [](ArgbBuffer<u8>& d, const u8* s, int ss, int dx, int dy, int w, int h, int sx, int sy) {
        return rgbToRGBX_8u(static_cast<u8*>(d.data()), d.stride, dx, dy, w, h, s, ss, sx, sy);
      },
      0, same, 0, 255);
  checkRegionCopy<u8, u8>(
      [](ArgbBuffer<u8>& d, const u8* s, int ss, int dx, int dy, int w, int h, int sx, int sy) {
        return rgbToARGB_8u(static_cast<u8*>(d.data()), d.stride, dx, dy, w, h, s, ss, sx, sy);
      },
      1, same, 0, 255);
}

TEST(HostConvert, NegativeSixteenBitSampleIsStoredAsZero) {
  const short src[3] = {-5, 7, 32767};
  ArgbBuffer<unsigned short> d(1, 1);
  const unsigned short alpha = d.at(0, 0, 0);
  ASSERT_EQ(rgbToARGB_16s16u(static_cast<unsigned short*>(d.data()), d.stride / 2, 0, 0, 1, 1, src, 3, 0, 0), 1);
  // Sample 0 keeps its value, -5 becomes 0, and the other two are copied unchanged.
  EXPECT_EQ(d.at(0, 0, 0), alpha);
  EXPECT_EQ(d.at(0, 0, 1), 0);
  EXPECT_EQ(d.at(0, 0, 2), 7);
  EXPECT_EQ(d.at(0, 0, 3), 32767);
}

// Crops against the clamped-coordinate reference, for windows that start left of / above the source, pass its
// right / bottom edge, or overhang both sides.
template <class S, class D, class Crop, class Rule>
void checkCrops(Crop crop, int first, Rule rule, int lo, int hi) {
  // A deterministic pattern in [lo, hi] that differs per position and channel, so a swapped
  // coordinate or channel changes the expected value.
  ArgbBuffer<S> src(10, 8);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < 4; ++c) src.at(x, y, c) = static_cast<S>(lo + (x * 37 + y * 101 + c * 13) % (hi - lo + 1));
  struct Case {
    int w, h, x, y;
  };
  // The last case lies wholly outside the source, so every output sample comes from the corner
  // pixel (9, 7).
  for (const Case& k :
       {Case{6, 5, -3, -2}, Case{8, 6, 7, 5}, Case{16, 13, -3, -2}, Case{4, 3, 2, 1}, Case{3, 2, 20, 30}}) {
    const int dstStep = k.w * 3 + 1;  // samples
    // One padding sample per row and one after the last row, all preset, to catch writes past w *
    // 3.
    std::vector<D> dst(static_cast<std::size_t>(dstStep) * k.h + 1, static_cast<D>(0x3c));
    ASSERT_EQ(crop(dst.data(), dstStep, k.w, k.h, src, k.x, k.y), 1);
    for (int i = 0; i < k.h; ++i) {
      for (int j = 0; j < k.w; ++j)
        for (int c = 0; c < 3; ++c) {
          // Destination sample c reads source channel first + c at the clamped position.
          const int e = rule(src.at(clampi(k.x + j, src.width), clampi(k.y + i, src.height), first + c));
          ASSERT_EQ(dst[static_cast<std::size_t>(i) * dstStep + j * 3 + c], static_cast<D>(e))
              << k.x << "," << k.y << " at " << j << "," << i;
        }
      ASSERT_EQ(dst[static_cast<std::size_t>(i) * dstStep + k.w * 3], static_cast<D>(0x3c));  // row padding
    }
  }
}

TEST(HostConvert, WindowCropsReplicateTheSourceEdgesOnEverySide) {
  checkCrops<unsigned short, short>(
      [](short* d, int ds, int w, int h, ArgbBuffer<unsigned short>& s, int x, int y) {
        return argbToRGB_16u16s(d, ds, w, h, static_cast<const unsigned short*>(s.data()), s.stride / 2, s.width,
                                s.height, x, y);
      },
      1, [](int v) { return std::min(v, 32767); }, 30000, 65535);
  checkCrops<short, short>(
      [](short* d, int ds, int w, int h, ArgbBuffer<short>& s, int x, int y) {
        return argbToRGB_16s(d, ds, w, h, static_cast<const short*>(s.data()), s.stride / 2, s.width, s.height, x, y);
      },
      1, [](int v) { return v; }, -100, 32767);
  checkCrops<u8, u8>(
      [](u8* d, int ds, int w, int h, ArgbBuffer<u8>& s, int x, int y) {
        return rgbxToRGB_8u(d, ds, w, h, static_cast<const u8*>(s.data()), s.stride, s.width, s.height, x, y);
      },
      0, [](int v) { return v; }, 0, 255);
  checkCrops<u8, u8>(
      [](u8* d, int ds, int w, int h, ArgbBuffer<u8>& s, int x, int y) {
        return argbToRGB_8u(d, ds, w, h, static_cast<const u8*>(s.data()), s.stride, s.width, s.height, x, y);
      },
      1, [](int v) { return v; }, 0, 255);
}

TEST(HostConvert, UnsignedSampleAboveFullScaleIsCroppedTo32767) {
  const unsigned short src[4] = {1, 40000, 32767, 32768};
  short dst[3] = {};
  // Source step 4 and destination step 3 for a single pixel; source sample 0 is skipped because
  // the colours start at 1.
  ASSERT_EQ(argbToRGB_16u16s(dst, 3, 1, 1, src, 4, 1, 1, 0, 0), 1);
  // 40000 and 32768 are clipped to 32767, while 32767 itself passes.
  EXPECT_EQ(dst[0], 32767);
  EXPECT_EQ(dst[1], 32767);
  EXPECT_EQ(dst[2], 32767);
}

TEST(HostConvert, FieldCopiesTakeEverySecondRowAndRoundTrip) {
  const int w = 4;
  // Both parities, each with an odd and an even height.
  for (int parity : {0, 1}) {
    for (int h : {5, 6}) {
      auto frame = randomSamples<u8>(static_cast<std::size_t>(w) * 3 * h, 0, 255, 11 + h);
      const auto original = frame;
      // h / 2 field rows plus one sentinel sample that must keep its fill value.
      std::vector<u8> field(static_cast<std::size_t>(w) * 3 * (h / 2) + 1, 0x77);
      ASSERT_EQ(frameToField_8uC3(parity, frame.data(), w, h, field.data()), 1);
      // Field row i is frame row parity + 2i; with h 5 and parity 0 that means rows 0 and 2, and
      // row 4 is not taken.
      for (int i = 0; i < h / 2; ++i)
        for (int s = 0; s < w * 3; ++s)
          ASSERT_EQ(field[static_cast<std::size_t>(i) * w * 3 + s],
                    frame[static_cast<std::size_t>(parity + 2 * i) * w * 3 + s]);
      EXPECT_EQ(field.back(), 0x77);
      // Field rows written into a blank frame land on rows parity + 2i only; back again they are the same field.
      std::vector<u8> blank(frame.size(), 0);
      ASSERT_EQ(fieldToFrame_8uC3(parity, blank.data(), w, h, field.data()), 1);
      for (int y = 0; y < h; ++y) {
        // Row y is a field row when it has the field's parity and (y - parity) / 2 is below h / 2.
        const bool fieldRow = (y - parity) % 2 == 0 && y >= parity && (y - parity) / 2 < h / 2;
        for (int s = 0; s < w * 3; ++s)
          ASSERT_EQ(blank[static_cast<std::size_t>(y) * w * 3 + s],
                    fieldRow ? original[static_cast<std::size_t>(y) * w * 3 + s] : 0);
      }
      // Taking the field again from the rebuilt frame must give back the same field.
      std::vector<u8> again(field.size(), 0x77);
      ASSERT_EQ(frameToField_8uC3(parity, blank.data(), w, h, again.data()), 1);
      EXPECT_EQ(again, field);
    }
  }
  // 16-bit: height 5 gives the rows parity and parity + 2.
  auto frame16 = randomSamples<short>(static_cast<std::size_t>(w) * 3 * 5, -300, 32767, 12);
  std::vector<short> field16(static_cast<std::size_t>(w) * 3 * 2);
  // Parity 1 with height 5 takes rows 1 and 3, which start at samples 3w and 9w.
  ASSERT_EQ(frameToField_16sC3(1, frame16.data(), w, 5, field16.data()), 1);
  EXPECT_TRUE(std::equal(field16.begin(), field16.begin() + w * 3, frame16.begin() + w * 3));
  EXPECT_TRUE(std::equal(field16.begin() + w * 3, field16.end(), frame16.begin() + w * 9));
  std::vector<short> back(frame16.size(), 0);
  ASSERT_EQ(fieldToFrame_16sC3(1, back.data(), w, 5, field16.data()), 1);
  // Only row 1 of back is compared.
  EXPECT_TRUE(std::equal(back.begin() + w * 3, back.begin() + w * 6, frame16.begin() + w * 3));
}

TEST(HostConvert, PlanesToRgbWritesOnlyTheRowsAsked) {
  ScopedImg<PIMG3<u8>> p;
  // Planes of 5 x 6 pixels with samples in 16..235.
  fillPlanes(p.get(), 5, 6, 16, 235, 13);
  const int pitch = 7;
  for (int convert : {0, 1}) {
    std::vector<u8> dst(static_cast<std::size_t>(pitch) * 3 * 6, 0xa5);
    // The destination pitch is 7 pixels and 4 rows are asked for; convert 0 copies the planes as
    // RGB samples, and any other value passes each pixel through qvtest::rgb8.
    ASSERT_EQ(planesToRGB_8u(p.get(), dst.data(), pitch, 4, convert, nullptr), 1);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < pitch; ++x) {
        std::array<int, 3> e{0xa5, 0xa5, 0xa5};
        // Only the first 4 rows and the 5 plane columns change; the pitch padding and rows 4..5
        // keep their fill value.
        if (y < 4 && x < 5) {
          e = {p->row(0, y)[x], p->row(1, y)[x], p->row(2, y)[x]};
          if (convert != 0) e = qvtest::rgb8(e[0], e[1], e[2]);
        }
        for (int c = 0; c < 3; ++c) ASSERT_EQ(dst[(static_cast<std::size_t>(y) * pitch + x) * 3 + c], e[c]);
      }
  }
  ScopedImg<PIMG3<short>> q;
  fillPlanes(q.get(), 4, 3, -2000, 30000, 14);
  std::vector<short> d16(static_cast<std::size_t>(5) * 3 * 3, 99);
  // 16-bit: planes of 4 x 3, pitch 5 and 2 rows without conversion; everything else keeps 99.
  ASSERT_EQ(planesToRGB_16s(q.get(), d16.data(), 5, 2, 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(d16[(static_cast<std::size_t>(y) * 5 + x) * 3 + c], y < 2 && x < 4 ? q->row(c, y)[x] : 99);
}

// The clipping of the phase store: a tile that ends at the buffer's edge leaves the last column and row.
TEST(HostConvert, PhaseStoreKeepsTheLastColumnAndRowOfAnExactFit) {
  ScopedImg<PIMG3<u8>> ph[4];
  // Four 8 x 8 phases can fill a 16 x 16 area.
  for (int k = 0; k < 4; ++k) fillPlanes(ph[k].get(), 8, 8, 16, 235, 20 + k);
  for (const int size : {16, 18}) {
    ArgbBuffer<u8> d(size, size);
    const ArgbBuffer<u8> before(size, size);
    ASSERT_EQ(phasesToARGB_8u(ph[0].get(), ph[1].get(), ph[2].get(), ph[3].get(), 0, 0, static_cast<u8*>(d.data()),
                              d.stride, size, size, 0, 0, 8, 8, 0, nullptr),
              1);
    EXPECT_TRUE(d.untouchedOutsideColours());
    // At size 16, column and row 14 are the last written; at 18 all phase positions up to 15 are
    // written.
    const int lastWritten = size == 16 ? 14 : 15;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        for (int c = 1; c < 4; ++c) {
          const bool in = x <= lastWritten && y <= lastWritten;
          // The phase index is the parity of x plus twice the parity of y, so even-even is 0,
          // odd-even 1, even-odd 2 and odd-odd 3; each phase sample comes from (x / 2, y / 2).
          const int k = (x & 1) + 2 * (y & 1);
          const int e = in ? ph[k]->row(c - 1, y / 2)[x / 2] : before.at(x, y, c);
          ASSERT_EQ(d.at(x, y, c), e) << size << ": " << x << "," << y;
        }
  }
}

TEST(HostConvert, PhaseStoresInterleaveIntoTwiceTheSize) {
  ScopedImg<PIMG3<u8>> ph[4];
  for (int k = 0; k < 4; ++k) fillPlanes(ph[k].get(), 5, 4, 16, 235, 30 + k);
  // Each row holds 10 pixels of 3 samples plus 2 spare samples.
  const int step = 10 * 3 + 2;
  std::vector<u8> d(static_cast<std::size_t>(step) * 8, 0x11);
  // Height 7 is asked of phases that could fill 8 rows, so row 7 must keep its fill value;
  // conversion is on.
  ASSERT_EQ(phasesToRGB_8u(ph[0].get(), ph[1].get(), ph[2].get(), ph[3].get(), d.data(), step, 10, 7, 1, nullptr), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const int k = (x & 1) + 2 * (y & 1);
      std::array<int, 3> e{0x11, 0x11, 0x11};
      if (y < 7)
        e = qvtest::rgb8(ph[k]->row(0, y / 2)[x / 2], ph[k]->row(1, y / 2)[x / 2], ph[k]->row(2, y / 2)[x / 2]);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(d[static_cast<std::size_t>(y) * step + x * 3 + c], e[c]);
    }
  ScopedImg<PIMG3<short>> q[4];
  for (int k = 0; k < 4; ++k) fillPlanes(q[k].get(), 3, 2, -100, 32767, 40 + k);
  std::vector<short> d16(static_cast<std::size_t>(6) * 3 * 4, 5);
  // 16-bit phases of 3 x 2 fill 6 x 4 exactly, with no conversion.
  ASSERT_EQ(phasesToRGB_16s(q[0].get(), q[1].get(), q[2].get(), q[3].get(), d16.data(), 18, 6, 4, 0), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(d16[(static_cast<std::size_t>(y) * 6 + x) * 3 + c], q[(x & 1) + 2 * (y & 1)]->row(c, y / 2)[x / 2]);
}

TEST(HostConvert, LumaTileUsesTwelveBitWeightsAndRepeatsEdges) {
  ArgbBuffer<u8> src(9, 6);
  fillColours(src, 0, 255, 50);
  // The bottom-right pixel is made white for the check at the end.
  src.at(8, 5, 1) = 255;
  src.at(8, 5, 2) = 255;
  src.at(8, 5, 3) = 255;
  struct Case {
    int w, h, x, y;
  };
  // Windows that start above and left of the source, pass its bottom-right corner, cover it with a
  // margin all round, or lie wholly outside it.
  for (const Case& k : {Case{5, 4, -2, -3}, Case{6, 5, 5, 3}, Case{15, 12, -3, -3}, Case{2, 2, 30, 30}}) {
    ScopedImg<PIMG<u8>> dst;
    allocImg_8u(dst.get(), k.w, k.h);
    ASSERT_EQ(
        argbTileToLuma_8u(static_cast<const u8*>(src.data()), src.stride, src.width, src.height, k.x, k.y, dst.get()),
        1);
    for (int i = 0; i < k.h; ++i)
      for (int j = 0; j < k.w; ++j) {
        const int sx = clampi(k.x + j, src.width), sy = clampi(k.y + i, src.height);
        // The weighted sum divided by 4096, plus 16, capped at 255.
        const int e =
            std::min(255, ((1053 * src.at(sx, sy, 1) + 2064 * src.at(sx, sy, 2) + 401 * src.at(sx, sy, 3)) >> 12) + 16);
        ASSERT_EQ(dst->row(i)[j], e) << j << "," << i;
      }
  }
  ScopedImg<PIMG<u8>> white;
  allocImg_8u(white.get(), 1, 1);
  ASSERT_EQ(argbTileToLuma_8u(static_cast<const u8*>(src.data()), src.stride, 9, 6, 8, 5, white.get()), 1);
  // The weights sum to 3518, so white gives (3518 * 255) >> 12 = 219, and 219 plus 16 is 235.
  EXPECT_EQ(white->row(0)[0], ((3518 * 255) >> 12) + 16);
}

TEST(HostConvert, FloatWindowsAreUnscaledAndRepeatEdgesOnBothSides) {
  ArgbBuffer<unsigned short> src(6, 5);
  fillColours(src, 0, 65535, 60);
  ScopedImg<PIMG3<float>> dst;
  allocImg3_32f(dst.get(), 10, 9);
  ScopedImg<PIMG<unsigned short>> work;
  // The window starts at (-2, -2) on a 6 x 5 source, so the top and left edges are repeated twice
  // and the right and bottom edges repeated further.
  ASSERT_EQ(argbToFloatPlanes_16u(static_cast<const unsigned short*>(src.data()), src.stride, 6, 5, -2, -2, dst.get(),
                                  work.get()),
            1);
  // work starts empty and is sized by the call to the width of the window.
  EXPECT_EQ(work->width, 10);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 10; ++j)
        ASSERT_EQ(dst->row(k, i)[j], static_cast<float>(src.at(clampi(j - 2, 6), clampi(i - 2, 5), k + 1)));
  ArgbBuffer<u8> s8(4, 4);
  fillColours(s8, 0, 255, 61);
  ScopedImg<PIMG<u8>> w8;
  // Window at (1, 2) on a 4 x 4 source, reaching past only the right and bottom edges; dst is
  // reused with a new work image.
  ASSERT_EQ(argbToFloatPlanes_8u(static_cast<const u8*>(s8.data()), s8.stride, 4, 4, 1, 2, dst.get(), w8.get()), 1);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 10; ++j)
        ASSERT_EQ(dst->row(k, i)[j], static_cast<float>(s8.at(clampi(j + 1, 4), clampi(i + 2, 4), k + 1)));
}

TEST(HostConvert, SixteenBitRowsLoadAsYuvWithNegativeSamplesAtZero) {
  // Rows have 3 spare samples after the 15 that are used.
  const int w = 5, h = 4, step = w * 3 + 3;
  auto src = randomSamples<short>(static_cast<std::size_t>(step) * h, -500, 32767, 70);
  ScopedImg<PIMG3<short>> got;
  allocImg3_16s(got.get(), w, h);
  ASSERT_EQ(rgbToPlanes3_16s(src.data(), step, w, h, got.get()), 1);
  ScopedImg<PIMG<unsigned short>> px;
  allocImg<unsigned short>(px.get(), makeSize(w, h), 3);
  for (int y = 0; y < h; ++y)
    for (int s = 0; s < w * 3; ++s)
      px->row(y)[s] = static_cast<unsigned short>(std::max<short>(src[static_cast<std::size_t>(y) * step + s], 0));
  ScopedImg<PIMG3<short>> want;
  ASSERT_EQ(RGB2YUV_16u16s_C3P3R(px.get(), want.get(), ImgRect{0, 0, w, h}), 1);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(got->row(k, y)[x], want->row(k, y)[x]);
}

TEST(HostConvert, TileIteratorWalksTheDocumentedExample) {
  TileIter it{};
  // 40 x 40 tiles with borders of 4 leave 32 x 32 interiors; a 100 x 50 area then needs 4 columns
  // (32, 32, 32, 4) and 2 rows (32, 18).
  ASSERT_EQ(initTileIter(&it, 40, 40, 4, 4, 0, 0, 100, 50), 1);
  EXPECT_EQ(it.columns, 4);
  EXPECT_EQ(it.rows, 2);
  EXPECT_EQ(it.lastWidth, 4);
  EXPECT_EQ(it.lastHeight, 18);
  // tileEnd is one past the last tile number; here there are 8 tiles.
  EXPECT_EQ(it.tileEnd, 9);
  // Each origin lies one border before its interior: 0 - 4, 32 - 4, 64 - 4 and 96 - 4.
  const int ox[4] = {-4, 28, 60, 92};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(it.tileNumber, n);
    EXPECT_EQ(it.originX, ox[(n - 1) % 4]);
    EXPECT_EQ(it.originY, n <= 4 ? -4 : 28);
    EXPECT_EQ(it.curWidth, (n - 1) % 4 == 3 ? 4 : 32);
    EXPECT_EQ(it.curHeight, n <= 4 ? 32 : 18);
    // nextTile returns 1 while it advances and 0 once tile 8 is current.
    EXPECT_EQ(nextTile(&it), n < 8 ? 1 : 0);
  }
  EXPECT_EQ(it.tileNumber, 8);  // the last position is kept
  EXPECT_EQ(it.originX, 92);
  EXPECT_EQ(it.originY, 28);
}

TEST(HostConvert, TileInteriorsCoverTheAreaExactlyOnce) {
  struct Case {
    int tw, th, bx, by, sx, sy, aw, ah;
  };
  // The cases include a zero x border, areas starting away from the origin (one of them at a
  // negative y), a single tile larger than the whole area, and a 3 x 3 tile whose interior is 1 x
  // 1.
  for (const Case& k : {Case{40, 40, 4, 4, 0, 0, 100, 50}, Case{10, 7, 0, 1, 3, -2, 37, 23},
                        Case{64, 64, 8, 8, 5, 5, 20, 10}, Case{3, 3, 1, 1, 0, 0, 5, 4}}) {
    std::vector<int> hits(static_cast<std::size_t>(k.aw) * k.ah, 0);
    TileIter it{};
    ASSERT_EQ(initTileIter(&it, k.tw, k.th, k.bx, k.by, k.sx, k.sy, k.aw, k.ah), 1);
    int tiles = 0;
    do {
      ++tiles;
      // The interior's start in area coordinates is origin plus border minus the area's start.
      const int x0 = it.originX + it.borderX - k.sx, y0 = it.originY + it.borderY - k.sy;
      for (int y = y0; y < y0 + it.curHeight; ++y)
        for (int x = x0; x < x0 + it.curWidth; ++x) {
          // Every interior pixel must fall inside the area, and every area pixel must end up hit
          // exactly once.
          ASSERT_TRUE(x >= 0 && x < k.aw && y >= 0 && y < k.ah);
          ++hits[static_cast<std::size_t>(y) * k.aw + x];
        }
    } while (nextTile(&it) == 1);
    // The number of tiles visited is tileEnd - 1.
    EXPECT_EQ(tiles, it.tileEnd - 1);
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int h) { return h == 1; }));
  }
}

// Bad host input: every converter returns 0 and leaves the buffers as they were.
TEST(HostConvert, BadHostInputIsRefusedWithoutWriting) {
  // Every buffer is compared with its initial state after each case.
  ArgbBuffer<u8> a(8, 6);
  ArgbBuffer<unsigned short> a16(8, 6);
  std::vector<u8> rgb(8 * 3 * 6, 9);
  std::vector<short> rgb16(8 * 3 * 6, 9);
  const auto rgbCopy = rgb;
  const auto rgb16Copy = rgb16;
  ScopedImg<PIMG3<u8>> planes, small;
  fillPlanes(planes.get(), 8, 6, 16, 235, 80);
  fillPlanes(small.get(), 2, 2, 16, 235, 81);
  ScopedImg<PIMG3<short>> planes16;
  fillPlanes(planes16.get(), 8, 6, 0, 30000, 82);
  // A plane set that was never allocated.
  PIMG3<u8> empty{};
  ScopedImg<PIMG<u8>> luma;
  allocImg_8u(luma.get(), 4, 4);
  ScopedImg<PIMG3<float>> fl;
  allocImg3_32f(fl.get(), 4, 4);
  ScopedImg<PIMG<u8>> work8;
  TileIter it{};
  u8* const ad = static_cast<u8*>(a.data());
  auto* const a16d = static_cast<unsigned short*>(a16.data());
  const PIMG3<u8>* P = planes.get();
  const PIMG3<short>* Q = planes16.get();

  // Each case breaks one rule. Step 31 is below 8 pixels of 4 bytes, and 63 is below the 64 bytes
  // of eight 16-bit pixels. dstX 10 puts the region past an 8-pixel row, and srcX 6 with width 4
  // needs 30 samples from a 24-sample step. Step 23 is below 24 samples, step 47 is below 16
  // pixels of 3 samples, and a tile of 8 with a border of 4 leaves no interior.
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"colour null", [&] { return colorTypeToRGB(0, nullptr, a.stride, 8, 6); }},
      {"colour width 0", [&] { return colorTypeFromRGB(0, ad, a.stride, 0, 6); }},
      {"colour short step", [&] { return colorTypeToRGB(0, ad, 31, 8, 6); }},
      {"colour 16 short step", [&] { return colorTypeToRGB(1, a16d, 63, 8, 6); }},
      {"swap negative height", [&] { return swapRB_8uC4(ad, a.stride, 8, -1); }},
      {"region null src", [&] { return rgbToARGB_8u(ad, a.stride, 0, 0, 2, 2, nullptr, 24, 0, 0); }},
      {"region zero width", [&] { return rgbToARGB_8u(ad, a.stride, 0, 0, 0, 2, rgb.data(), 24, 0, 0); }},
      {"region negative dstX", [&] { return rgbToRGBX_8u(ad, a.stride, -1, 0, 2, 2, rgb.data(), 24, 0, 0); }},
      {"region past dst step", [&] { return rgbToARGB_8u(ad, a.stride, 10, 0, 2, 2, rgb.data(), 24, 0, 0); }},
      {"region past src step", [&] { return rgbToARGB_8u(ad, a.stride, 0, 0, 4, 2, rgb.data(), 24, 6, 0); }},
      {"region 16 negative srcY",
       [&] { return rgbToARGB_16s16u(a16d, a16.stride / 2, 0, 0, 2, 2, rgb16.data(), 24, 0, -1); }},
      {"crop null dst", [&] { return argbToRGB_8u(nullptr, 24, 8, 6, ad, a.stride, 8, 6, 0, 0); }},
      {"crop short dst step", [&] { return argbToRGB_8u(rgb.data(), 23, 8, 6, ad, a.stride, 8, 6, 0, 0); }},
      {"crop empty source", [&] { return rgbxToRGB_8u(rgb.data(), 24, 8, 6, ad, a.stride, 0, 6, 0, 0); }},
      {"crop 16 short src step", [&] { return argbToRGB_16u16s(rgb16.data(), 24, 8, 6, a16d, 31, 8, 6, 0, 0); }},
      {"field parity 2", [&] { return frameToField_8uC3(2, rgb.data(), 8, 6, rgb.data()); }},
      {"field null", [&] { return fieldToFrame_16sC3(0, rgb16.data(), 8, 6, nullptr); }},
      {"field width 0", [&] { return fieldToFrame_8uC3(0, rgb.data(), 0, 6, rgb.data()); }},
      {"planes pitch short", [&] { return planesToRGB_8u(P, rgb.data(), 7, 6, 1, nullptr); }},
      {"planes empty", [&] { return planesToRGB_8u(&empty, rgb.data(), 8, 6, 1, nullptr); }},
      {"planes rows 0", [&] { return planesToRGB_16s(Q, rgb16.data(), 8, 0, 1); }},
      {"rect outside", [&] { return planesToARGBRect_8u(P, 0, 0, ad, a.stride, 8, 6, 8, 0, 2, 2, 1, nullptr); }},
      {"rect negative y", [&] { return planesToARGBRect_8u(P, 0, 0, ad, a.stride, 8, 6, 0, -1, 2, 2, 1, nullptr); }},
      {"phases x at half",
       [&] { return phasesToARGB_8u(P, P, P, P, 0, 0, ad, a.stride, 8, 6, 4, 0, 2, 2, 1, nullptr); }},
      {"phases small phase",
       [&] { return phasesToARGB_8u(P, small.get(), P, P, 0, 0, ad, a.stride, 8, 6, 0, 0, 2, 2, 1, nullptr); }},
      {"phases tile past source",
       [&] { return phasesToARGB_8u(P, P, P, P, 7, 0, ad, a.stride, 8, 6, 0, 0, 2, 2, 1, nullptr); }},
      {"phases rgb short step", [&] { return phasesToRGB_8u(P, P, P, P, rgb.data(), 47, 16, 4, 1, nullptr); }},
      {"phases rgb null", [&] { return phasesToRGB_16s(Q, nullptr, Q, Q, rgb16.data(), 48, 16, 4, 1); }},
      {"yuv load short row", [&] { return rgbToPlanes3_16s(rgb16.data(), 24, 7, 6, planes16.get()); }},
      {"luma null", [&] { return argbTileToLuma_8u(nullptr, a.stride, 8, 6, 0, 0, luma.get()); }},
      {"luma unsized",
       [&] {
         // A default PIMG without a size cannot receive the luma tile.
         PIMG<u8> none{};
         return argbTileToLuma_8u(ad, a.stride, 8, 6, 0, 0, &none);
       }},
      {"float null", [&] { return argbToFloatPlanes_8u(nullptr, a.stride, 8, 6, 0, 0, fl.get(), work8.get()); }},
      {"float short stride", [&] { return argbToFloatPlanes_8u(ad, 31, 8, 6, 0, 0, fl.get(), work8.get()); }},
      {"tiles inner 0", [&] { return initTileIter(&it, 8, 8, 4, 0, 0, 0, 10, 10); }},
      {"tiles empty area", [&] { return initTileIter(&it, 8, 8, 1, 1, 0, 0, 0, 10); }},
      {"tiles negative border", [&] { return initTileIter(&it, 8, 8, -1, 1, 0, 0, 10, 10); }},
      {"tiles null", [&] { return initTileIter(nullptr, 8, 8, 1, 1, 0, 0, 10, 10); }},
  };
  // All calls share the same buffers, so a write by one case would fail that case and every case
  // after it.
  for (const auto& [name, call] : cases) {
    EXPECT_EQ(call(), 0) << name;
    EXPECT_TRUE(a.untouched()) << name;
    EXPECT_TRUE(a16.untouched()) << name;
    EXPECT_EQ(rgb, rgbCopy) << name;
    EXPECT_EQ(rgb16, rgb16Copy) << name;
  }
}

}  // namespace

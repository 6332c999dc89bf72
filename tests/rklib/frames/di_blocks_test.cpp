/*
 * Tests the deinterlacing block routines on five-frame sequences of a panning synthetic pattern,
 * with frame 2 as the centre. The ARGB and packed three-channel variants are checked against the
 * luma-plane routines and the test-support colour references. Each sequence exposes per-frame
 * pointer and stride arrays that are passed straight to the routines. The tests cover field
 * gathering at any window position, the ARGB tile against the luma tile worker, the rows written
 * at the bottom edge, the unconverted mode, the whole-frame deinterlacer writing only the centre
 * frame, field edge repetition, independence from fresh memory, and refusal of bad input without
 * writing.
 */
#include "rklib/src/frames/di_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "rklib/src/frames/host_convert.h"
#include "rklib/src/frames/tile_di.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/host_frames.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;
using u8 = unsigned char;

// A smooth pattern panning by `speed` pixels a frame, with some vertical detail so that fields differ.
int pattern(int x, int y, int c, int t, int speed) {
  // Subtracting speed * t from x moves the content `speed` pixels right each frame, and c shifts
  // the phase per channel. The three waves span at most 70 + 40 + 10 = 120, so values stay between
  // 8 and 248 and never saturate.
  const double u = 0.31 * (x - speed * t) + 0.9 * c, v = 0.47 * y + 0.4 * c;
  return static_cast<int>(std::lround(128 + 70 * std::sin(u) + 40 * std::cos(v) + 10 * std::sin(0.13 * (x + y))));
}

// Five frames of the pattern moving by `speed` pixels a frame.
struct ArgbSequence : qvtest::ArgbFrameSet {
  // Builds the five frames through the base class from the pattern, with the speed captured by the
  // lambda.
  ArgbSequence(int W, int H, int speed)
      : ArgbFrameSet(W, H, 5, [speed](int x, int y, int c, int t) { return pattern(x, y, c, t, speed); }) {}
};

struct PackedSequence : qvtest::PackedFrameSet<u8> {
  PackedSequence(int W, int H, int speed)
      : PackedFrameSet(W, H, 5, [speed](int x, int y, int c, int t) { return pattern(x, y, c, t, speed); }), H(H) {}
  int H;
};

// Halves a + b rounding ties to the even result, for the non-negative sums of the 8-bit
// references. For 3 + 4 = 7, v = 3 is odd, so it becomes 4; for 4 + 5 = 9, v = 4 stays.
u8 averageEven(int a, int b) {
  const int s = a + b;
  int v = s / 2;
  if (s % 2 != 0 && v % 2 != 0) ++v;
  return static_cast<u8>(v);
}

// Luma fields of an ARGB frame agree with the plane gatherer on the frame's luma, wherever the window lies.
TEST(DiBlocks, LumaFieldsMatchThePlaneGathererOnTheFramesLuma) {
  ArgbSequence seq(23, 17, 1);
  const ArgbBuffer<u8>& f = seq.frames[2];
  ScopedImg<PIMG<u8>> luma;
  allocImg_8u(luma.get(), 23, 17);
  // The full-frame luma of frame 2 serves as the plane input for getField_8u, the reference here.
  ASSERT_EQ(argbTileToLuma_8u(seq.ptrs[2], f.stride, 23, 17, 0, 0, luma.get()), 1);
  struct Case {
    int x, y, fw, fh;
  };
  // Windows partly outside, wholly past ({30, 30, 4, 3}, {-40, -40, 5, 4}) and larger than the 23
  // x 17 frame ({-30, 5, 40, 30}).
  std::vector<Case> cases = {{-5, -6, 12, 9},  {15, 4, 14, 10}, {3, 10, 6, 8},   {30, 30, 4, 3},
                             {-40, -40, 5, 4}, {0, 0, 23, 8},   {-30, 5, 40, 30}};
  // A grid of 6 x 5 windows straddling each edge and corner.
  for (int x : {-9, -3, 0, 5, 20, 22, 25})
    for (int y : {-9, -4, -1, 0, 3, 15, 16, 20}) cases.push_back({x, y, 6, 5});
  for (const Case& k : cases) {
    // r runs through 0, 1 and 2; the bad-input test expects 3 to be refused.
    for (int r = 0; r <= 2; ++r) {
      ScopedImg<PIMG<u8>> got, want;
      allocImg_8u(got.get(), k.fw, k.fh);
      allocImg_8u(want.get(), k.fw, k.fh);
      ASSERT_EQ(getFieldY_8u_AC4(seq.ptrs[2], f.stride, 23, 17, k.x, k.y, r, got.get()), 1);
      ASSERT_EQ(getField_8u(luma->data, luma->step, 23, 17, k.x, k.y, r, want.get()), 1);
      for (int i = 0; i < k.fh; ++i)
        for (int j = 0; j < k.fw; ++j)
          ASSERT_EQ(got->row(i)[j], want->row(i)[j]) << k.x << "," << k.y << " r" << r << " at " << j << "," << i;
    }
  }
}

// The ARGB tile routine, mode 0, against the luma tile worker of the deinterlaced frame on the frames' luma: the
// written rows hold RGB of that luma with the centre's chroma (averaged for the interpolated lines); the rest of
// the destination, alpha included, is untouched.
TEST(DiBlocks, ArgbTileAgreesWithTheLumaTileWorker) {
  const int W = 64, H = 48;
  ArgbSequence seq(W, H, 2);
  std::vector<ScopedImg<PIMG<u8>>> luma(5);
  std::vector<const PIMG<u8>*> sources;
  for (int t = 0; t < 5; ++t) {
    allocImg_8u(luma[t].get(), W, H);
    // The luma tile worker needs a luma plane for each of the five frames.
    ASSERT_EQ(argbTileToLuma_8u(seq.ptrs[t], seq.strides[t], W, H, 0, 0, luma[t].get()), 1);
    sources.push_back(luma[t].get());
  }
  const ArgbBuffer<u8>& s2 = seq.frames[2];
  struct Case {
    int x0, y0, tw, th, centreEven, evenFirst;
  };
  for (const Case& k :
       {Case{16, 8, 32, 24, 1, 1}, Case{40, 30, 40, 40, 0, 1}, Case{0, 0, 20, 10, 1, 0}, Case{8, 32, 24, 16, 1, 1}}) {
    ScopedImg<PIMG<u8>> out;
    allocImg_8u(out.get(), W, H);
    (void)setImg_8u(0, out.get());
    ASSERT_EQ(
        diBlock_8u(sources.data(), 5, out.get(), k.x0, k.y0, k.tw, k.th, k.centreEven, k.evenFirst, 8.f, 0.5f, 3, 0.5f),
        1);
    ArgbBuffer<u8> dst(W, H);
    // A second buffer built the same way stands for dst's contents before the call.
    const ArgbBuffer<u8> before(W, H);
    ASSERT_EQ(diBlock_8u_AC4(seq.ptrs.data(), seq.strides.data(), nullptr, static_cast<u8*>(dst.data()), dst.stride, W,
                             H, k.x0, k.y0, k.tw, k.th, k.centreEven, k.evenFirst, 8.f, 0.5f, 3, 0.5f, 0),
              1);
    EXPECT_TRUE(dst.untouchedOutsideColours());
    // The written rows begin at y0 + cr. lines is the number of centre/interpolated row pairs, cut
    // when the last interpolated row would pass H - 2. For {40, 30, 40, 40, 0, 1}: tw = 24, th =
    // 18, cr = 1 and lines = 9. The last row would be 30 + 1 + 18 - 1 = 48 > 46, so lines = (48 -
    // 30 - 1 - 3) / 2 + 1 = 8, giving rows 31 to 46.
    const int cr = k.centreEven ? 0 : 1;
    const int tw = std::min(k.tw, W - k.x0), th = std::min(k.th, H - k.y0);
    int lines = th / 2;
    if (k.y0 + cr + 2 * lines - 1 > H - 2) lines = (H - k.y0 - cr - 3) / 2 + 1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Even rel is a centre-field row, which keeps its own chroma. Odd rel is an interpolated
        // row, whose chroma averages the rows above and below.
        const int rel = y - k.y0 - cr;
        const bool inTile = x >= k.x0 && x < k.x0 + tw && rel >= 0 && rel < 2 * lines;
        std::array<int, 3> e{before.at(x, y, 1), before.at(x, y, 2), before.at(x, y, 3)};
        if (inTile) {
          const int Y = out->row(y)[x];
          std::array<int, 3> ycc;
          if (rel % 2 == 0) {
            ycc = qvtest::ycbcr8(s2.at(x, y, 1), s2.at(x, y, 2), s2.at(x, y, 3));
          } else {
            const auto a = qvtest::ycbcr8(s2.at(x, y - 1, 1), s2.at(x, y - 1, 2), s2.at(x, y - 1, 3));
            const auto b = qvtest::ycbcr8(s2.at(x, y + 1, 1), s2.at(x, y + 1, 2), s2.at(x, y + 1, 3));
            ycc = {0, averageEven(a[1], b[1]), averageEven(a[2], b[2])};
          }
          // The expected colour combines the worker's luma with that chroma.
          e = qvtest::rgb8(Y, ycc[1], ycc[2]);
        }
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(dst.at(x, y, c + 1), e[c]) << k.x0 << "," << k.y0 << ": " << x << "," << y;
      }
  }
}

TEST(DiBlocks, BottomTileLeavesTheLastTwoRowsOfAnEvenFrame) {
  const int W = 40, H = 36;
  ArgbSequence seq(W, H, 1);
  ArgbBuffer<u8> dst(W, H);
  const ArgbBuffer<u8> before(W, H);
  // With y0 = 28 and th = 8, four pairs would end at row 35 > H - 2 = 34. lines becomes (36 - 28 -
  // 3) / 2 + 1 = 3, so only rows 28 to 33 change.
  ASSERT_EQ(diBlock_8u_AC4(seq.ptrs.data(), seq.strides.data(), nullptr, static_cast<u8*>(dst.data()), dst.stride, W, H,
                           0, 28, W, 8, 1, 1, 8.f, 0.5f, 3, 0.5f, 0),
            1);
  for (int y = 0; y < H; ++y) {
    bool changed = false;
    for (int x = 0; x < W; ++x)
      for (int c = 1; c < 4; ++c) changed = changed || dst.at(x, y, c) != before.at(x, y, c);
    EXPECT_EQ(changed, y >= 28 && y <= H - 3) << y;  // centre lines to H - 4, interpolated ones to H - 3
  }
}

TEST(DiBlocks, UnconvertedModeWritesThePlanes) {
  PackedSequence a(72, 80, 1), b(72, 80, 1);
  // Mode 0 for a and mode 2 for b, on otherwise identical sequences.
  ASSERT_EQ(diBlock2_8u_C3(a.ptrs.data(), 72, 80, 1, 1, 0, 8.f, 8.f, 4), 1);
  ASSERT_EQ(diBlock2_8u_C3(b.ptrs.data(), 72, 80, 1, 1, 2, 8.f, 8.f, 4), 1);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 72; ++x) {
      // b's centre-frame channels, read as Y, Cb and Cr and put through rgb8, must give a's RGB.
      const auto e = qvtest::rgb8(b.at(2, x, y, 0), b.at(2, x, y, 1), b.at(2, x, y, 2));
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a.at(2, x, y, c), e[c]) << x << "," << y;
    }
}

// The field deinterlacer keeps the centre field: its rows come back as the RGB round trip of their pixels; the other
// frames are not written; with an odd height and the centre on the even rows the last row keeps its content.
TEST(DiBlocks, WholeFrameKeepsCentreRowsAndOnlyWritesTheMiddleFrame) {
  for (const int H : {40, 41}) {
    for (const int centreEven : {1, 0}) {
      PackedSequence s(70, H, 2);
      const float sigmas[2] = {1.f, 1.f};
      ASSERT_EQ(diBlock_8u_C3(s.ptrs.data(), 70, H, centreEven, 1, 8.f, 0.5f, 1.f, 3, 0.5f, sigmas, 0), 1);
      // The four neighbour frames must come back byte for byte.
      for (int t : {0, 1, 3, 4}) EXPECT_EQ(s.frames[t], s.original[t]);
      const int cr = centreEven ? 0 : 1;
      for (int y = cr; y < H; y += 2)
        for (int x = 0; x < 70; ++x) {
          const auto ycc = qvtest::ycbcr8(s.was(2, x, y, 0), s.was(2, x, y, 1), s.was(2, x, y, 2));
          const auto e = qvtest::rgb8(ycc[0], ycc[1], ycc[2]);
          // With H = 41 and cr = 0, row 40 is a centre-parity row that must keep its original
          // pixels.
          if (H % 2 == 1 && cr == 0 && y == H - 1) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(s.at(2, x, y, c), s.was(2, x, y, c));
            continue;
          }
          for (int c = 0; c < 3; ++c) ASSERT_EQ(s.at(2, x, y, c), e[c]) << H << " " << x << "," << y;
        }
    }
  }
}

TEST(DiBlocks, OtherParityFieldTwoRowsDownRepeatsItsLastLine) {
  PackedSequence s(6, 8, 0);
  ScopedImg<PIMG3<u8>> field;
  allocImg3_8u(field.get(), 6, 4);
  // A field starting at row 2 of an 8-row frame, 4 rows tall.
  ASSERT_EQ(getField_8u_C3(s.ptrs[2], 6, 8, 2, field.get(), nullptr), 1);
  for (int i = 0; i < 4; ++i)
    for (int x = 0; x < 6; ++x) {
      // The field takes rows 2, 4, 6 and then 6 again, since 8 is past the last row of that
      // parity.
      const int row = std::min(2 + 2 * i, 6);
      const auto e = qvtest::ycbcr8(s.at(2, x, row, 0), s.at(2, x, row, 1), s.at(2, x, row, 2));
      for (int k = 0; k < 3; ++k) ASSERT_EQ(field->row(k, i)[x], e[k]);
    }
}

TEST(DiBlocks, ResultsDoNotDependOnFreshMemory) {
  // Each lambda builds its own inputs, so withFreshBlocksFilled runs the whole computation under
  // each fill and the two results must agree.
  const auto argb = [] {
    ArgbSequence seq(50, 40, 2);
    ArgbBuffer<u8> dst(50, 40);
    // The tile at (10, 30), 50 x 20, reaches past the 50 x 40 frame, on the odd field.
    diBlock_8u_AC4(seq.ptrs.data(), seq.strides.data(), nullptr, static_cast<u8*>(dst.data()), dst.stride, 50, 40, 10,
                   30, 50, 20, 0, 1, 8.f, 0.5f, 3, 0.5f, 0);
    return dst.colours();
  };
  EXPECT_EQ(qvtest::withFreshBlocksFilled(0x00, argb), qvtest::withFreshBlocksFilled(0xff, argb));
  const auto whole = [] {
    PackedSequence s(70, 41, 1);
    const float sigmas[2] = {1.f, 1.f};
    diBlock_8u_C3(s.ptrs.data(), 70, 41, 0, 1, 8.f, 0.5f, 1.f, 3, 0.5f, sigmas, 0);
    return s.frames[2];
  };
  EXPECT_EQ(qvtest::withFreshBlocksFilled(0x00, whole), qvtest::withFreshBlocksFilled(0xff, whole));
  const auto nine = [] {
    PackedSequence s(72, 81, 1);
    // An odd height of 81 with centreEven 1.
    diBlock2_8u_C3(s.ptrs.data(), 72, 81, 1, 0, 0, 8.f, 8.f, 4);
    return s.frames[2];
  };
  EXPECT_EQ(qvtest::withFreshBlocksFilled(0x00, nine), qvtest::withFreshBlocksFilled(0xff, nine));
}

TEST(DiBlocks, BadHostInputIsRefusedWithoutWriting) {
  const int W = 40, H = 36;
  ArgbSequence seq(W, H, 1);
  PackedSequence packed(W, H, 1);
  ArgbBuffer<u8> dst(W, H);
  u8* const d = static_cast<u8*>(dst.data());
  const float sigmas[2] = {1.f, 1.f};
  // Local copies, so that a case can corrupt one entry and restore it from seq or packed before
  // the next case runs.
  auto ptrs = seq.ptrs;
  auto steps = seq.strides;
  auto packedPtrs = packed.ptrs;
  const auto ac4 = [&](int x0, int y0, int tw, int th) {
    return diBlock_8u_AC4(ptrs.data(), steps.data(), nullptr, d, dst.stride, W, H, x0, y0, tw, th, 1, 1, 8.f, 0.5f, 3,
                          0.5f, 0);
  };
  ScopedImg<PIMG<u8>> f1;
  allocImg_8u(f1.get(), 4, 4);
  ScopedImg<PIMG3<u8>> f3;
  allocImg3_8u(f3.get(), 4, 4);
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"odd y0", [&] { return ac4(0, 3, 8, 8); }},
      {"x0 past frame", [&] { return ac4(W, 0, 8, 8); }},
      {"negative x0", [&] { return ac4(-2, 0, 8, 8); }},
      {"y0 past frame", [&] { return ac4(0, H, 8, 8); }},
      {"empty tile", [&] { return ac4(0, 0, 0, 8); }},
      {"null neighbour",
       [&] {
         ptrs[4] = nullptr;
         const int r = ac4(0, 0, 8, 8);
         ptrs[4] = seq.ptrs[4];
         return r;
       }},
      {"short step",
       [&] {
         // One byte short of a W-pixel ARGB row.
         steps[1] = W * 4 - 1;
         const int r = ac4(0, 0, 8, 8);
         steps[1] = seq.strides[1];
         return r;
       }},
      {"null dst",
       [&] {
         return diBlock_8u_AC4(ptrs.data(), steps.data(), nullptr, nullptr, dst.stride, W, H, 0, 0, 8, 8, 1, 1, 8.f,
                               0.5f, 3, 0.5f, 0);
       }},
      {"short dst step",
       [&] {
         // One pixel short of a destination row.
         return diBlock_8u_AC4(ptrs.data(), steps.data(), nullptr, d, W * 4 - 4, W, H, 0, 0, 8, 8, 1, 1, 8.f, 0.5f, 3,
                               0.5f, 0);
       }},
      {"null frames",
       [&] {
         return diBlock_8u_AC4(nullptr, steps.data(), nullptr, d, dst.stride, W, H, 0, 0, 8, 8, 1, 1, 8.f, 0.5f, 3,
                               0.5f, 0);
       }},
      {"C3 one row", [&] { return diBlock_8u_C3(packedPtrs.data(), W, 1, 1, 1, 8.f, 0.5f, 1.f, 3, 0.5f, sigmas, 0); }},
      {"C3 null sigmas",
       [&] { return diBlock_8u_C3(packedPtrs.data(), W, H, 1, 1, 8.f, 0.5f, 1.f, 3, 0.5f, nullptr, 0); }},
      {"C3 null frame",
       [&] {
         packedPtrs[0] = nullptr;
         const int r = diBlock2_8u_C3(packedPtrs.data(), W, H, 1, 1, 0, 8.f, 8.f, 4);
         packedPtrs[0] = packed.ptrs[0];
         return r;
       }},
      {"C3 width 0", [&] { return diBlock2_8u_C3(packedPtrs.data(), 0, H, 1, 1, 0, 8.f, 8.f, 4); }},
      {"field r 3", [&] { return getFieldY_8u_AC4(seq.ptrs[0], seq.strides[0], W, H, 0, 0, 3, f1.get()); }},
      {"field null", [&] { return getField_8u_AC4(nullptr, seq.strides[0], W, H, 0, 0, 0, f3.get(), nullptr); }},
      {"put x0 past",
       [&] { return putField_8u_AC4(f3.get(), f3.get(), 0, 0, d, dst.stride, W, H, W, 0, 4, 4, 0, 1, nullptr); }},
  };
  // Every case must return 0 and leave both the ARGB destination and the packed frames unwritten.
  for (const auto& [name, call] : cases) {
    EXPECT_EQ(call(), 0) << name;
    EXPECT_TRUE(dst.untouched()) << name;
    EXPECT_EQ(packed.frames, packed.original) << name;
  }
}

}  // namespace

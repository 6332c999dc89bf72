/*
 * Tests the frame-sequence entry points: the 2x tile entries that read ARGB frames by pointer and
 * stride, the packed-RGB entries that work on whole frames (two-times multi-frame, seven-frame,
 * single-frame and filter), the channel enlarger, and the 16-bit loader. Each returns 1 on success
 * and 0 on a refusal. The tests check that tiles cover the destination exactly and that frame
 * edges repeat, and that a missing neighbour changes only the current call's balance. They also
 * check that results do not depend on fresh memory, and that bad host input is refused before any
 * byte is written. The frames come from the helper sets in host_frames, filled with pattern.
 */
#include "rklib/src/frames/frame_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "rklib/src/colour/colour.h"
#include "rklib/src/records/pimg.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/host_frames.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;
using u8 = unsigned char;

// A smooth texture that moves 2 pixels right and 1 down per frame, with a phase offset per channel
// c. Its extremes are 128 ± (60 + 45 + 12), that is 11 .. 245, so it stays within 8-bit range.
int pattern(int x, int y, int c, int t) {
  const double u = 0.29 * (x - 2 * t) + 0.8 * c, v = 0.37 * (y - t) + 0.5 * c;
  return static_cast<int>(std::lround(128 + 60 * std::sin(u) + 45 * std::cos(v) + 12 * std::sin(0.11 * x * y)));
}

// Holds n ARGB frames with per-frame pointers and strides; 7 frames by default, enough for the 2x
// tile entries.
struct ArgbFrames : qvtest::ArgbFrameSet {
  ArgbFrames(int W, int H, int n = 7) : ArgbFrameSet(W, H, n, pattern) {}
};

// Holds n packed 3-sample frames plus an untouched copy (original) for comparison; scale
// multiplies the pattern for 16-bit frames.
template <class T>
struct PackedFrames : qvtest::PackedFrameSet<T> {
  PackedFrames(int W, int H, int n = 7, int scale = 1) : qvtest::PackedFrameSet<T>(W, H, n, pattern, scale) {}
};

// Four-entry parameter arrays with the same value in every entry, passed unchanged to the entries
// that take them.
const float kStrength[4] = {8.f, 8.f, 8.f, 8.f};
const float kPrior[4] = {0.5f, 0.5f, 0.5f, 0.5f};
const float kChroma[4] = {1.f, 1.f, 1.f, 1.f};
const float kBalance[4] = {0.5f, 0.5f, 0.5f, 0.5f};
const float kSigma[4] = {1.f, 1.f, 1.f, 1.f};
const int kSlots[2] = {4, 4};

// Gains of 1.0001 and 0.5 come back from enhLumaGain unchanged; 1.2 comes back as 1.1 and
// sharpens, while 1.1 does not sharpen.
TEST(FrameSequence, SharpeningThresholds) {
  EXPECT_EQ(enhLumaGain(1.0001f), 1.0001f);  // reaches the kernel unchanged
  EXPECT_EQ(enhLumaGain(0.5f), 0.5f);
  EXPECT_FALSE(enhSharpens(enhLumaGain(1.1f)));  // just below 1.05 in float arithmetic
  EXPECT_TRUE(enhSharpens(enhLumaGain(1.2f)));
  EXPECT_FLOAT_EQ(enhLumaGain(1.2f), 1.1f);
  EXPECT_FALSE(sn2xSharpens(1.01f));  // the float just below the double 1.01
  EXPECT_TRUE(sn2xSharpens(1.02f));
}

// Adjacent tiles of a 2x tile entry write every colour byte of the 2W x 2H destination, whatever it held before.
template <class Entry>
void checkTilesCover(Entry entry) {
  // With 16 x 12 tiles over a 30 x 26 frame, the last column and row of tiles reach past the frame
  // (to 32 and 36), so the entry must clip them itself.
  const int W = 30, H = 26;
  ArgbFrames f(W, H);
  std::vector<std::vector<u8>> results;
  for (const u8 fill : {u8{0x00}, u8{0xff}}) {
    ArgbBuffer<u8> dst(2 * W, 2 * H);
    for (int y = 0; y < 2 * H; ++y)
      for (int x = 0; x < 2 * W; ++x)
        for (int c = 1; c < 4; ++c) dst.at(x, y, c) = fill;
    // The colour channels are prefilled with 0x00 in one pass and 0xff in the other; if the two
    // results match, every colour byte was written by some tile.
    for (int y = 0; y < H; y += 12)
      for (int x = 0; x < W; x += 16)
        ASSERT_EQ(entry(f, x, y, 16, 12, static_cast<u8*>(dst.data()), dst.stride), 1) << x << "," << y;
    // The alpha channel and any row padding must keep what the buffer held.
    EXPECT_TRUE(dst.untouchedOutsideColours());
    results.push_back(dst.colours());
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(FrameSequence, TwoTimesTilesCoverTheDestinationExactly) {
  checkTilesCover([](ArgbFrames& f, int x, int y, int tw, int th, u8* dst, int stride) {
    return sr2xFramesEnh_8u(f.ptrs.data(), f.strides.data(), 30, 26, 7, x, y, tw, th, dst, stride, kStrength, 1.2f,
                            kPrior, kSlots, kBalance, 0);
  });
  checkTilesCover([](ArgbFrames& f, int x, int y, int tw, int th, u8* dst, int stride) {
    return sr2xFramesMC_8u(f.ptrs.data(), f.strides.data(), 30, 26, 7, x, y, tw, th, dst, stride, kStrength, 1.f,
                           kPrior, kChroma, kSlots, kBalance, 0);
  });
}

// A null neighbour pointer makes the entry run as if the balance were all zero, but only inside
// that call: the caller's array must keep its values.
TEST(FrameSequence, MissingNeighbourZeroesOnlyThisCallsBalance) {
  const int W = 24, H = 20;
  ArgbFrames f(W, H);
  const float balance[4] = {0.7f, 0.6f, 0.5f, 0.4f};
  const float zero[4] = {0.f, 0.f, 0.f, 0.f};
  float callers[4] = {0.7f, 0.6f, 0.5f, 0.4f};
  ArgbBuffer<u8> got(2 * W, 2 * H), want(2 * W, 2 * H);
  auto ptrs = f.ptrs;
  // Frame 2 is taken out, so this call has a missing neighbour.
  ptrs[2] = nullptr;
  ASSERT_EQ(sr2xFramesEnh_8u(ptrs.data(), f.strides.data(), W, H, 7, 0, 0, W, H, static_cast<u8*>(got.data()),
                             got.stride, kStrength, 1.f, kPrior, kSlots, callers, 0),
            1);
  EXPECT_TRUE(std::equal(callers, callers + 4, balance));
  // Frame 2's slot is filled with frame 3 only so that the pointer is not null; the run uses a
  // zero balance explicitly.
  ptrs[2] = f.ptrs[3];
  ASSERT_EQ(sr2xFramesEnh_8u(ptrs.data(), f.strides.data(), W, H, 7, 0, 0, W, H, static_cast<u8*>(want.data()),
                             want.stride, kStrength, 1.f, kPrior, kSlots, zero, 0),
            1);
  // Equal colours show that the null-neighbour run and the explicit zero-balance run give the same
  // bytes.
  EXPECT_EQ(got.colours(), want.colours());
}

// The 2x tile at the frame's right and bottom edge fills the destination's last column and row from the ones before.
TEST(FrameSequence, EdgeTileRepeatsTheLastColumnAndRow) {
  const int W = 20, H = 18;
  ArgbFrames f(W, H);
  ArgbBuffer<u8> dst(2 * W, 2 * H);
  // The tile is 5 pixels wider and taller than the frame, so this single call covers the whole 2W
  // x 2H destination, edges included.
  ASSERT_EQ(sr2xFramesMC_8u(f.ptrs.data(), f.strides.data(), W, H, 7, 0, 0, W + 5, H + 5, static_cast<u8*>(dst.data()),
                            dst.stride, kStrength, 1.f, kPrior, kChroma, kSlots, kBalance, 0),
            1);
  for (int c = 1; c < 4; ++c) {
    // The last destination column (2W - 1) must equal the one before it, and below, the last row
    // must equal the row before it.
    for (int y = 0; y < 2 * H; ++y) ASSERT_EQ(dst.at(2 * W - 1, y, c), dst.at(2 * W - 2, y, c)) << y;
    for (int x = 0; x < 2 * W; ++x) ASSERT_EQ(dst.at(x, 2 * H - 1, c), dst.at(x, 2 * H - 2, c)) << x;
  }
}

TEST(FrameSequence, SingleFrameTwoTimesKeepsTheOddColumnAndStoresYCbCrOnRequest) {
  const int W = 41, H = 30;
  PackedFrames<u8> rgb(W, H, 1), ycc(W, H, 1);
  // Both calls work in place on a 41-wide frame. The last argument 0 leaves the result in RGB; 1,
  // in the next call, stores it as YCbCr.
  ASSERT_EQ(sn2xFrame_8u(rgb.ptrs[0], W, H, kStrength, kPrior, 1.01f, 1.f, 1.f, 0, 0), 1);
  ASSERT_EQ(sn2xFrame_8u(ycc.ptrs[0], W, H, kStrength, kPrior, 1.01f, 1.f, 1.f, 0, 1), 1);
  for (int y = 0; y < H; ++y) {
    for (int c = 0; c < 3; ++c) {
      // W is odd, so column 40 lies outside the even width that was processed and keeps its input
      // bytes.
      const std::size_t last = (static_cast<std::size_t>(y) * W + W - 1) * 3 + c;
      EXPECT_EQ(rgb.frames[0][last], rgb.original[0][last]);  // the buffer's last column keeps its input
    }
    for (int x = 0; x < W - 1; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 3;
      // Converting the stored YCbCr result to RGB must give exactly the bytes of the RGB run, for
      // every column below the odd last one.
      const auto e = qvtest::rgb8(ycc.frames[0][i], ycc.frames[0][i + 1], ycc.frames[0][i + 2]);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb.frames[0][i + c], e[c]) << x << "," << y;
    }
  }
  // With an odd height and sharpening too, only the 2w x 2h that was made changes.
  PackedFrames<u8> sharp(W, H + 1, 1);
  PackedFrames<short> sharp16(W, H + 1, 1, 128);
  // The gain of 1.5 turns sharpening on, and the height is now 31, so row 30 is outside the
  // processed even height; both the 8-bit and the 16-bit entry must leave that row as it was.
  ASSERT_EQ(sn2xFrame_8u(sharp.ptrs[0], W, H + 1, kStrength, kPrior, 1.5f, 1.f, 1.f, 1, 0), 1);
  ASSERT_EQ(sn2xFrame_16s(sharp16.ptrs[0], W, H + 1, kStrength, kPrior, 1.5f, 1.f, 1.f, 1, 0), 1);
  for (int x = 0; x < W; ++x)
    for (int c = 0; c < 3; ++c) {
      const std::size_t i = (static_cast<std::size_t>(H) * W + x) * 3 + c;
      EXPECT_EQ(sharp.frames[0][i], sharp.original[0][i]);
      EXPECT_EQ(sharp16.frames[0][i], sharp16.original[0][i]);
    }
}

// A frame too narrow for the seven-luma-frame kernel comes back as the centre with every pixel doubled, in RGB.
TEST(FrameSequence, NarrowFrameComesBackAsTheDoubledCentre) {
  // W = 45 is below what the seven-frame kernel needs, so the entry returns the centre frame
  // enlarged instead.
  const int W = 45, H = 40;
  PackedFrames<u8> f(W, H);
  // The destination holds 2W x 2H packed pixels of 3 bytes, prefilled with 0x5a so that any byte
  // left unwritten shows up.
  std::vector<u8> dst(static_cast<std::size_t>(4) * W * H * 3, 0x5a);
  ASSERT_EQ(sr2x7Frames_8u(f.cptrs(), 3, W, H, dst.data(), kStrength, kPrior, 4, 0), 1);
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < 2 * W; ++x) {
      // Output pixel (x, y) comes from source pixel (x / 2, y / 2) of the centre frame 3, chosen
      // by half = 3 among the 7 frames.
      const std::size_t s = (static_cast<std::size_t>(y / 2) * W + x / 2) * 3;
      // The expected pixel goes through YCbCr and back to RGB, so its rounding matches that round
      // trip rather than a plain copy.
      const auto ycc = qvtest::ycbcr8(f.frames[3][s], f.frames[3][s + 1], f.frames[3][s + 2]);
      const auto e = qvtest::rgb8(ycc[0], ycc[1], ycc[2]);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dst[(static_cast<std::size_t>(y) * 2 * W + x) * 3 + c], e[c]);
    }
}

TEST(FrameSequence, ChannelDoublingMatchesLineAveragesWithRepeatedEdges) {
  const int w = 7, h = 5, pixel = 4;
  std::vector<u8> src(static_cast<std::size_t>(w) * h * pixel);
  // Bytes follow i * 37 mod 251, which gives a varied pattern across all four channels of each
  // pixel.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>((i * 37) % 251);
  // Reads channel 2 of a source pixel, clamping x and y to the last column and row, which is how
  // the enlarger repeats the edges.
  const auto s = [&](int x, int y) {
    return static_cast<int>(src[(static_cast<std::size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)) * pixel + 2]);
  };
  // Rounds a half-way sum to the even result: 2 + 3 = 5 gives 2, 3 + 4 = 7 gives 4.
  const auto avg = [](int a, int b) {
    const int t = a + b;
    return (t / 2) + ((t % 2 != 0 && (t / 2) % 2 != 0) ? 1 : 0);
  };
  for (const int xf : {1, 2}) {
    // Each destination row has 4 bytes of padding past ow pixels; the padding must keep its 0x33
    // fill.
    const int ow = w * xf, stride = ow * pixel + 4;
    std::vector<u8> dst(static_cast<std::size_t>(stride) * 2 * h, 0x33);
    // Only channel 2 is read and written: both pointers are offset by 2 and move 4 bytes per
    // pixel. The vertical factor is always 2, and the horizontal one is 1 or 2.
    ASSERT_EQ(enlargeChannel_8u(src.data() + 2, pixel, w * pixel, w, h, dst.data() + 2, stride, xf, 2), 1);
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < stride; ++x) {
        const u8 got = dst[static_cast<std::size_t>(y) * stride + x];
        // Bytes of the other channels, and the padding past ow pixels, must still hold 0x33.
        if (x % pixel != 2 || x / pixel >= ow) {
          ASSERT_EQ(got, 0x33);
          continue;
        }
        const int j = x / pixel, i = y / 2;
        int e;
        if (xf == 1) {
          // Even output rows copy source row i; odd rows average rows i and i + 1, and the last
          // one averages the last source row with itself.
          e = y % 2 == 0 ? s(j, i) : avg(s(j, i), s(j, i + 1));
        } else {
          const int c = j / 2;
          // With horizontal doubling, odd columns average neighbouring source columns first; the
          // vertical average then works on those results, so the rounding happens twice.
          const int top = j % 2 == 0 ? s(c, i) : avg(s(c, i), s(c + 1, i));
          const int bottom = j % 2 == 0 ? s(c, i + 1) : avg(s(c, i + 1), s(c + 1, i + 1));
          e = y % 2 == 0 ? top : avg(top, bottom);
        }
        ASSERT_EQ(got, e) << xf << ": " << j << "," << y;
      }
  }
}

TEST(FrameSequence, SixteenBitFramesStoreTheLoadedCentre) {
  const int W = 9, H = 7;
  PackedFrames<short> f(W, H, 7, 128);
  // The last argument 1 leaves the loaded centre frame 3 in YUV planes interleaved per pixel; the
  // other six frames must keep their bytes.
  ASSERT_EQ(srFrames_16s(f.ptrs.data(), 3, W, H, 0, 0, 0, 0, 0, 0, 0, 1), 1);
  for (int t : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(f.frames[t], f.original[t]);
  ScopedImg<PIMG<unsigned short>> px;
  allocImg<unsigned short>(px.get(), makeSize(W, H), 3);
  for (int y = 0; y < H; ++y)
    for (int s = 0; s < 3 * W; ++s)
      px->row(y)[s] = static_cast<unsigned short>(f.original[3][static_cast<std::size_t>(y) * 3 * W + s]);
  ScopedImg<PIMG3<short>> yuv;
  // The expected centre is the reference RGB to YUV conversion applied to the centre's original
  // samples, read as unsigned 16-bit values.
  ASSERT_EQ(RGB2YUV_16u16s_C3P3R(px.get(), yuv.get(), ImgRect{0, 0, W, H}), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(f.frames[3][(static_cast<std::size_t>(y) * W + x) * 3 + k], yuv->row(k, y)[x]);
  // Converted back, the round trip lands within one step of the input.
  PackedFrames<short> g(W, H, 7, 128);
  // With the last argument 0 the centre is converted back to RGB, and every sample must stay
  // within 4 of its input.
  ASSERT_EQ(srFrames_16s(g.ptrs.data(), 3, W, H, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  for (std::size_t i = 0; i < g.frames[3].size(); ++i) EXPECT_NEAR(g.frames[3][i], g.original[3][i], 4) << i;
}

// Reinterprets a sample vector as its raw bytes, so 8-bit and 16-bit results can share one return
// type.
template <class T>
std::vector<u8> bytesOf(const std::vector<T>& v) {
  const u8* p = reinterpret_cast<const u8*>(v.data());
  return std::vector<u8>(p, p + v.size() * sizeof(T));
}

// Each entry runs twice, once with fresh blocks filled with 0x00 and once with 0xff; the bytes it
// produces must be the same. Return values are not checked here.
TEST(FrameSequence, ResultsDoNotDependOnFreshMemory) {
  const std::vector<std::pair<const char*, std::function<std::vector<u8>()>>> entries = {
      {"sn2xFrame_8u",
       [] {
         PackedFrames<u8> f(40, 30, 1);
         sn2xFrame_8u(f.ptrs[0], 40, 30, kStrength, kPrior, 1.5f, 1.f, 1.f, 0, 0);
         return f.frames[0];
       }},
      {"sn2xFrame_16s",
       [] {
         PackedFrames<short> f(40, 30, 1, 128);
         sn2xFrame_16s(f.ptrs[0], 40, 30, kStrength, kPrior, 1.f, 1.f, 1.f, 0, 1);
         return bytesOf(f.frames[0]);
       }},
      {"srFrames_16s",
       [] {
         PackedFrames<short> f(12, 9, 7, 128);
         srFrames_16s(f.ptrs.data(), 3, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0);
         return bytesOf(f.frames[3]);
       }},
      {"srFilterFramesW_8u",
       [] {
         PackedFrames<u8> f(40, 32, 5);
         const float sigmas[2] = {1.f, 1.f};
         srFilterFramesW_8u(f.ptrs.data(), 2, 40, 32, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, sigmas, 0);
         return f.frames[2];
       }},
      {"sr2xFramesMCW_8u",
       [] {
         PackedFrames<u8> f(50, 40);
         std::vector<u8> dst(static_cast<std::size_t>(4) * 50 * 40 * 3);
         sr2xFramesMCW_8u(f.cptrs(), 3, 50, 40, dst.data(), kStrength, 1.f, kPrior, kChroma, kSlots, kBalance, kSigma,
                          kSigma, 0);
         return dst;
       }},
      {"sr2x7Frames_8u",
       [] {
         PackedFrames<u8> f(50, 40);
         std::vector<u8> dst(static_cast<std::size_t>(4) * 50 * 40 * 3);
         sr2x7Frames_8u(f.cptrs(), 3, 50, 40, dst.data(), kStrength, kPrior, 4, 0);
         return dst;
       }},
      {"enlargeChannel_8u",
       [] {
         std::vector<u8> src(6 * 5 * 3, 7), dst(12 * 10 * 3, 0);
         for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i * 13);
         enlargeChannel_8u(src.data(), 3, 18, 6, 5, dst.data(), 36, 2, 2);
         return dst;
       }},
      {"srFilterFrames_8u",
       [] {
         ArgbFrames f(24, 20, 5);
         ArgbBuffer<u8> dst(24, 20);
         srFilterFrames_8u(0, f.ptrs.data(), f.strides.data(), 24, 20, 5, 4, 4, 12, 12, static_cast<u8*>(dst.data()),
                           dst.stride, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, 0);
         return dst.colours();
       }},
      {"sr2xFramesEnh_8u",
       [] {
         ArgbFrames f(20, 18);
         ArgbBuffer<u8> dst(40, 36);
         sr2xFramesEnh_8u(f.ptrs.data(), f.strides.data(), 20, 18, 7, 4, 6, 16, 16, static_cast<u8*>(dst.data()),
                          dst.stride, kStrength, 1.3f, kPrior, kSlots, kBalance, 0);
         return dst.colours();
       }},
  };
  for (const auto& [name, run] : entries)
    EXPECT_EQ(qvtest::withFreshBlocksFilled(0x00, run), qvtest::withFreshBlocksFilled(0xff, run)) << name;
}

// Filter types 1 and 2 return success on an 8 x 8 tile but write nothing into the destination.
TEST(FrameSequence, FilterTypesOneAndTwoLeaveTheDestination) {
  ArgbFrames f(16, 12, 3);
  ArgbBuffer<u8> dst(16, 12);
  for (int type : {1, 2})
    EXPECT_EQ(srFilterFrames_8u(type, f.ptrs.data(), f.strides.data(), 16, 12, 3, 0, 0, 8, 8,
                                static_cast<u8*>(dst.data()), dst.stride, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, 0),
              1);
  EXPECT_TRUE(dst.untouched());
}

// Each case breaks one precondition of one entry; the call must return 0 and change no output
// buffer, frame or balance array.
TEST(FrameSequence, BadHostInputIsRefusedWithoutWriting) {
  const int W = 16, H = 12;
  ArgbFrames a(W, H, 9);
  PackedFrames<u8> p(W, H, 9);
  PackedFrames<short> q(W, H, 7, 128);
  ArgbBuffer<u8> dst(2 * W, 2 * H);
  u8* const d = static_cast<u8*>(dst.data());
  // This stands in as the packed 2x destination for the whole-frame entries, and bigCopy shows
  // whether any refused call touched it.
  std::vector<u8> big(static_cast<std::size_t>(4) * W * H * 3, 0x21);
  const auto bigCopy = big;
  auto ptrs = a.ptrs;
  auto strides = a.strides;
  // The balance is writable here, so a refused tile call must not zero it the way a missing
  // neighbour would.
  float balance[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const auto enh = [&](int n, int x, int y, int tw, int th) {
    return sr2xFramesEnh_8u(ptrs.data(), strides.data(), W, H, n, x, y, tw, th, d, dst.stride, kStrength, 1.f, kPrior,
                            kSlots, balance, 0);
  };
  const auto mc = [&](int n, int x, int y, int tw, int th) {
    return sr2xFramesMC_8u(ptrs.data(), strides.data(), W, H, n, x, y, tw, th, d, dst.stride, kStrength, 1.f, kPrior,
                           kChroma, kSlots, kBalance, 0);
  };
  const auto filt = [&](int type, int n, int x, int y) {
    return srFilterFrames_8u(type, ptrs.data(), strides.data(), W, H, n, x, y, 8, 8, d, dst.stride, 8.f, 1.f, 0.5f, 1.f,
                             kSlots, 0.5f, 0);
  };
  // Swaps the pointer of frame k for v during one call and then restores it, so later cases see
  // the full set again; k is the centre index (3 of 7 frames, 4 of 9).
  const auto withCentre = [&](int k, const u8* v, const std::function<int()>& call) {
    ptrs[k] = v;
    const int r = call();
    ptrs[k] = a.ptrs[k];
    return r;
  };
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"enh n 6", [&] { return enh(6, 0, 0, 8, 8); }},
      {"enh null centre", [&] { return withCentre(3, nullptr, [&] { return enh(7, 0, 0, 8, 8); }); }},
      {"enh x past frame", [&] { return enh(7, W, 0, 8, 8); }},
      {"enh negative y", [&] { return enh(7, 0, -1, 8, 8); }},
      {"enh empty tile", [&] { return enh(7, 0, 0, 8, 0); }},
      {"enh short stride",
       [&] {
         // One byte short of the 4 * W bytes a row of W ARGB pixels takes; the stride is restored
         // before returning.
         strides[5] = 4 * W - 1;
         const int r = enh(7, 0, 0, 8, 8);
         strides[5] = a.strides[5];
         return r;
       }},
      {"enh dst stride for W only",
       [&] {
         // A destination stride of 4 * W fits only W pixels, while the 2x output is 2W wide.
         return sr2xFramesEnh_8u(ptrs.data(), strides.data(), W, H, 7, 0, 0, 8, 8, d, 4 * W, kStrength, 1.f, kPrior,
                                 kSlots, balance, 0);
       }},
      {"enh null balance",
       [&] {
         return sr2xFramesEnh_8u(ptrs.data(), strides.data(), W, H, 7, 0, 0, 8, 8, d, dst.stride, kStrength, 1.f,
                                 kPrior, kSlots, nullptr, 0);
       }},
      {"mc n 5", [&] { return mc(5, 0, 0, 8, 8); }},
      {"mc null centre", [&] { return withCentre(3, nullptr, [&] { return mc(7, 0, 0, 8, 8); }); }},
      {"mc null dst",
       [&] {
         return sr2xFramesMC_8u(ptrs.data(), strides.data(), W, H, 7, 0, 0, 8, 8, nullptr, dst.stride, kStrength, 1.f,
                                kPrior, kChroma, kSlots, kBalance, 0);
       }},
      {"filter n 4", [&] { return filt(0, 4, 0, 0); }},
      {"filter type 3", [&] { return filt(3, 5, 0, 0); }},
      {"filter type 1 bad tile", [&] { return filt(1, 5, W, 0); }},
      {"filter null centre", [&] { return withCentre(4, nullptr, [&] { return filt(0, 9, 0, 0); }); }},
      {"filterW half 5",
       [&] {
         const float s[2] = {1.f, 1.f};
         return srFilterFramesW_8u(p.ptrs.data(), 5, W, H, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, s, 0);
       }},
      {"filterW negative half",
       [&] {
         const float s[2] = {1.f, 1.f};
         return srFilterFramesW_8u(p.ptrs.data(), -1, W, H, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, s, 0);
       }},
      {"filterW null sigmas",
       [&] { return srFilterFramesW_8u(p.ptrs.data(), 1, W, H, 8.f, 1.f, 0.5f, 1.f, kSlots, 0.5f, nullptr, 0); }},
      {"mcw half 2",
       [&] {
         return sr2xFramesMCW_8u(p.cptrs(), 2, W, H, big.data(), kStrength, 1.f, kPrior, kChroma, kSlots, kBalance,
                                 kSigma, kSigma, 0);
       }},
      {"mcw width 0",
       [&] {
         return sr2xFramesMCW_8u(p.cptrs(), 3, 0, H, big.data(), kStrength, 1.f, kPrior, kChroma, kSlots, kBalance,
                                 kSigma, kSigma, 0);
       }},
      {"7 frames half 4", [&] { return sr2x7Frames_8u(p.cptrs(), 4, W, H, big.data(), kStrength, kPrior, 4, 0); }},
      {"7 frames null dst", [&] { return sr2x7Frames_8u(p.cptrs(), 3, W, H, nullptr, kStrength, kPrior, 4, 0); }},
      {"7 frames huge width",
       [&] { return sr2x7Frames_8u(p.cptrs(), 3, 1 << 29, H, big.data(), kStrength, kPrior, 4, 0); }},
      {"sn2x null", [&] { return sn2xFrame_8u(nullptr, W, H, kStrength, kPrior, 1.f, 1.f, 1.f, 0, 0); }},
      {"sn2x width 1", [&] { return sn2xFrame_8u(p.ptrs[0], 1, H, kStrength, kPrior, 1.f, 1.f, 1.f, 0, 0); }},
      {"sn2x null prior", [&] { return sn2xFrame_16s(q.ptrs[0], W, H, kStrength, nullptr, 1.f, 1.f, 1.f, 0, 0); }},
      {"srFrames half 4", [&] { return srFrames_16s(q.ptrs.data(), 4, W, H, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"srFrames half -1", [&] { return srFrames_16s(q.ptrs.data(), -1, W, H, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"enlarge yFactor 1", [&] { return enlargeChannel_8u(p.ptrs[0], 3, 3 * W, W, H, big.data(), 6 * W, 2, 1); }},
      {"enlarge xFactor 3", [&] { return enlargeChannel_8u(p.ptrs[0], 3, 3 * W, W, H, big.data(), 6 * W, 3, 2); }},
      {"enlarge short dst stride",
       [&] { return enlargeChannel_8u(p.ptrs[0], 3, 3 * W, W, H, big.data(), 6 * W - 4, 2, 2); }},
      {"enlarge null src", [&] { return enlargeChannel_8u(nullptr, 3, 3 * W, W, H, big.data(), 6 * W, 2, 2); }},
  };
  // Each case starts from the same state because every check requires the previous call to have
  // written nothing.
  for (const auto& [name, call] : cases) {
    EXPECT_EQ(call(), 0) << name;
    EXPECT_TRUE(dst.untouched()) << name;
    EXPECT_EQ(big, bigCopy) << name;
    EXPECT_EQ(p.frames, p.original) << name;
    EXPECT_EQ(q.frames, q.original) << name;
    // The balance must still hold 0.5 in every entry after a refusal.
    EXPECT_TRUE(std::all_of(balance, balance + 4, [](float b) { return b == 0.5f; })) << name;
  }
}

}  // namespace

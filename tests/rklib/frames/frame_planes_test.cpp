/*
 * Checks how CFrameP::convertARGB turns a frame's three planes into a four-channel buffer. At the
 * frame's own size it converts each pixel; at any other size it resizes each plane with
 * prim::resize first. It can add noise seeded by the frame time, and it clamps 16-bit samples.
 * Every write is checked through ArgbBuffer, so only the colour channels may change, and a refused
 * call leaves the buffer untouched. The prim allocator hooks force allocation failures and fill
 * new blocks with fixed bytes, and withThreads fixes the thread count so results can be compared
 * across counts.
 */
#include "rklib/src/frames/frame_planes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/resize/resize.h"
#include "tests/support/argb_buffer.h"
#include "tests/support/frame_reference.h"
#include "tests/support/random_image.h"
#include "tests/support/threads.h"

namespace {

using namespace rklib;
using qvtest::ArgbBuffer;

// A frame with smooth random content: studio-swing levels, neighbours close enough for Lanczos to stay in range
// mostly, with a few sharp steps.
template <class T>
void fillFrame(CFrameP<T>& f, int w, int h, std::uint64_t seed, int lo, int hi) {
  // Each plane is allocated at the full frame size, so all three share one geometry, and the three
  // planes are filled in order from one seeded generator.
  f.allocPlanes(w, h);
  qvtest::Rng rng(seed);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.planes[k].row(y)[x] = static_cast<T>(rng.uniformInt(lo, hi));
}

// Flattens a plane row by row into width * height samples, dropping any row padding so two planes
// can be compared as vectors.
template <class T>
std::vector<T> planeSamples(const PIMG<T>& p) {
  std::vector<T> v;
  for (int y = 0; y < p.height; ++y) v.insert(v.end(), p.row(y), p.row(y) + p.width);
  return v;
}

// The destination is allocated both top-down and bottom-up; at() is expected to address pixel (x,
// y) either way, so the same per-pixel check covers both layouts.
TEST(ConvertArgb, TheFramesOwnSizeIsThePerPixelConversion) {
  CFrameP<unsigned char> f;
  fillFrame(f, 23, 17, 1, 0, 255);
  f.time = 12;
  for (bool bottomUp : {false, true}) {
    ArgbBuffer<unsigned char> dst(23, 17, bottomUp);
    // The fifth argument 1 asks for the colour conversion and the sixth, 0, for no noise; channel
    // 0 of each pixel is the one left alone, so colours sit in channels 1 to 3.
    ASSERT_EQ(f.convertARGB(dst.data(), dst.stride, 23, 17, 1, 0), 0);
    EXPECT_TRUE(dst.untouchedOutsideColours());
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) {
        const auto e = qvtest::rgb8(f.planes[0].row(y)[x], f.planes[1].row(y)[x], f.planes[2].row(y)[x]);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.at(x, y, c + 1), e[c]);
      }
  }
  // With the fifth argument 0 the planes are copied as they are: plane c lands in channel c + 1
  // with no colour conversion.
  ArgbBuffer<unsigned char> raw(23, 17);
  ASSERT_EQ(f.convertARGB(raw.data(), raw.stride, 23, 17, 0, 0), 0);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(raw.at(x, y, c + 1), f.planes[c].row(y)[x]);
}

// The written planes when the frame is resized with the given kernel: each plane through the primitive, then
// the conversion.
std::vector<unsigned char> expectedResized(const CFrameP<unsigned char>& f, int w, int h, prim::ResizeKernel kernel) {
  // The expected result runs each plane through the same resize primitive at factors of target
  // over source size, then applies the per-pixel conversion to the resized samples.
  std::vector<unsigned char> planes[3];
  for (int k = 0; k < 3; ++k) {
    planes[k].resize(static_cast<std::size_t>(w) * h);
    const PIMG<unsigned char>& p = f.planes[k];
    EXPECT_EQ(prim::resize(p.data, p.step, {p.width, p.height}, planes[k].data(), w, {w, h},
                           static_cast<double>(w) / p.width, static_cast<double>(h) / p.height, kernel),
              prim::kOk);
  }
  std::vector<unsigned char> v;
  for (int i = 0; i < w * h; ++i) {
    const auto e = qvtest::rgb8(planes[0][i], planes[1][i], planes[2][i]);
    v.insert(v.end(), e.begin(), e.end());
  }
  return v;
}

TEST(ConvertArgb, SuperSamplesBelowHalfSizeAndUsesLanczosOtherwise) {
  CFrameP<unsigned char> f;
  fillFrame(f, 100, 40, 2, 30, 220);
  struct Case {
    int w, h;  // factors (0.48, 0.3), (0.49, 0.3), (0.3, 0.49), (2, 2)
    prim::ResizeKernel kernel, other;
  };
  // Each case names the kernel that must match and one that must not. At 0.48 by 0.3
  // super-sampling is used, but at 0.49 by 0.3 Lanczos is, so a vertical factor of 0.3 alone does
  // not choose super-sampling. Upscaling by 2 uses Lanczos.
  const Case cases[] = {{48, 12, prim::ResizeKernel::kSuperSample, prim::ResizeKernel::kLanczos3},
                        {49, 12, prim::ResizeKernel::kLanczos3, prim::ResizeKernel::kSuperSample},
                        {30, 19, prim::ResizeKernel::kSuperSample, prim::ResizeKernel::kLanczos3},
                        {200, 80, prim::ResizeKernel::kLanczos3, prim::ResizeKernel::kSuperSample}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    ArgbBuffer<unsigned char> dst(c.w, c.h);
    ASSERT_EQ(f.convertARGB(dst.data(), dst.stride, c.w, c.h, 1, 0), 0);
    EXPECT_TRUE(dst.untouchedOutsideColours());
    EXPECT_EQ(dst.colours(), expectedResized(f, c.w, c.h, c.kernel));
    // The mismatch against the other kernel shows the frame content really tells the two kernels
    // apart, so the match above picks out one of them.
    EXPECT_NE(dst.colours(), expectedResized(f, c.w, c.h, c.other));
  }
}

// The noise is a function of the frame time and the noise amount, not of thread count or
// scheduling: the same time gives the same bytes on 1 and 8 threads, and another time gives
// different bytes.
TEST(ConvertArgb, NoiseFollowsTheFrameTimeOnAnyThreadCount) {
  CFrameP<unsigned char> f;
  fillFrame(f, 40, 30, 3, 16, 235);
  const auto render = [&](int time, int noise, int threads) {
    f.time = time;
    ArgbBuffer<unsigned char> dst(61, 47);
    qvtest::withThreads(threads, [&] { return f.convertARGB(dst.data(), dst.stride, 61, 47, 1, noise); });
    EXPECT_TRUE(dst.untouchedOutsideColours());
    return dst.colours();
  };
  // The clean render uses 4 threads and noise 0 and serves as the reference with no noise at all.
  const auto clean = render(5, 0, 4);
  const auto noisy = render(5, 3, 1);
  EXPECT_NE(noisy, clean);
  EXPECT_EQ(render(5, 3, 8), noisy);
  EXPECT_NE(render(6, 3, 1), noisy);
  // 256 has zero in its low 8 bits, so it adds no noise, and 259 keeps 3 in its low 8 bits, so it
  // matches noise 3.
  EXPECT_EQ(render(5, 256, 8), clean) << "only the low 8 bits of the noise count";
  EXPECT_EQ(render(5, 259, 1), noisy);
}

TEST(ConvertArgb, SixteenBitOutputClampsAndLeavesTheFramesPlanes) {
  CFrameP<short> f;
  f.allocPlanes(16, 12);
  // Luma 0 and chroma at the centre give a negative red; a sharp edge from -500 to 32767 makes Lanczos ring
  // above 32767 and its negative side must be read as 0.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      f.planes[0].row(y)[x] = 0;
      // The left half of plane 1 holds -500, the right half 32767, so the edge sits between x 7
      // and x 8; plane 2 stays at one level throughout.
      f.planes[1].row(y)[x] = x < 8 ? -500 : 32767;
      f.planes[2].row(y)[x] = 16447;
    }
  // This is a copy of plane 1 taken before either conversion, used later to show the frame's own
  // samples are left as they were.
  const auto before = planeSamples(f.planes[1]);
  ArgbBuffer<short> same(16, 12);
  ASSERT_EQ(f.convertARGB(same.data(), same.stride, 16, 12, 1, 0), 0);
  EXPECT_TRUE(same.untouchedOutsideColours());
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // Channel 1 must be 0 at every pixel: the negative red the conversion computes is clamped
      // rather than wrapped.
      ASSERT_EQ(same.at(x, y, 1), 0) << "negative red becomes 0";
      ASSERT_GE(same.at(x, y, 2), 0);
      ASSERT_GE(same.at(x, y, 3), 0);
    }
  ArgbBuffer<short> big(37, 29);
  // Raw mode at 37 x 29 resizes plane 1 straight into channel 2, so clamping of the resampled
  // values can be read without any colour conversion in between.
  ASSERT_EQ(f.convertARGB(big.data(), big.stride, 37, 29, 0, 0), 0);
  EXPECT_EQ(planeSamples(f.planes[1]), before) << "the resize works on a copy";
  bool reachedTop = false;
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) {
      ASSERT_GE(big.at(x, y, 2), 0);
      ASSERT_LE(big.at(x, y, 2), 32767);
      reachedTop = reachedTop || big.at(x, y, 2) == 32767;
      // Output columns below 10 map to source columns left of the edge, so the -500 samples must
      // come out as 0 and never below it.
      if (x < 10) ASSERT_LE(big.at(x, y, 2), 0) << "negative samples resize as 0";
    }
  // At least one pixel has to reach exactly 32767, which shows that ringing above the top is
  // clamped and not merely absent.
  EXPECT_TRUE(reachedTop);
}

TEST(ConvertArgb, SixteenBitNoiseDeviationIsClamped) {
  CFrameP<short> f;
  // Samples stay within 2000 .. 30000, so noise has room to move values both ways before any clamp
  // acts.
  fillFrame<short>(f, 20, 10, 4, 2000, 30000);
  f.time = -77;
  const auto render = [&](int noise) {
    ArgbBuffer<short> dst(20, 10);
    EXPECT_EQ(f.convertARGB(dst.data(), dst.stride, 20, 10, 1, noise), 0);
    EXPECT_TRUE(dst.untouchedOutsideColours());
    return dst.colours();
  };
  const auto clean = render(0);
  // A negative noise amount gives the same bytes as no noise.
  EXPECT_EQ(render(-5), clean);
  EXPECT_NE(render(200), clean);
  // Noise amounts above 32767 behave like 32767, and even then no output sample goes negative.
  EXPECT_EQ(render(1 << 30), render(32767));
  for (short v : render(32767)) ASSERT_GE(v, 0);
  // For 16-bit output the amount is scaled by 128 (3 * 128 = 384), capped at 32767, and negative
  // amounts give 0.
  EXPECT_EQ(outputNoise16(3), 384);
  EXPECT_EQ(outputNoise16(1 << 28), 32767);
  EXPECT_EQ(outputNoise16(-2), 0);
}

TEST(ConvertArgb, RefusesWithoutWriting) {
  CFrameP<unsigned char> f;
  fillFrame(f, 8, 6, 5, 0, 255);
  ArgbBuffer<unsigned char> dst(8, 6);
  // Refusals: a null buffer, zero width, negative height, a stride of 31 bytes where 8 pixels of 4
  // bytes need 32, two planes instead of three, and a frame with no planes. Each returns
  // kFrameBadPlanes.
  EXPECT_EQ(f.convertARGB(nullptr, dst.stride, 8, 6, 1, 3), kFrameBadPlanes);
  EXPECT_EQ(f.convertARGB(dst.data(), dst.stride, 0, 6, 1, 3), kFrameBadPlanes);
  EXPECT_EQ(f.convertARGB(dst.data(), dst.stride, 8, -1, 1, 3), kFrameBadPlanes);
  EXPECT_EQ(f.convertARGB(dst.data(), 31, 8, 6, 1, 3), kFrameBadPlanes);
  f.planeCount = 2;
  EXPECT_EQ(f.convertARGB(dst.data(), dst.stride, 8, 6, 1, 3), kFrameBadPlanes);
  f.planeCount = 3;
  CFrameP<unsigned char> empty;
  EXPECT_EQ(empty.convertARGB(dst.data(), dst.stride, 8, 6, 1, 3), kFrameBadPlanes);
  EXPECT_TRUE(dst.untouched());
  // An allocation failure throws before the buffer is written.
  for (int n = 1;; ++n) {
    // The nth allocation is made to fail for n = 1, 2, ... until a call no longer throws, so every
    // allocation the conversion makes is failed once.
    prim::hooks::failAllocations(n);
    bool threw = false;
    try {
      f.convertARGB(dst.data(), dst.stride, 5, 4, 1, 3);
    } catch (const MemoryException&) {
      threw = true;
    }
    // The hook is set back with 0 before the result is checked, so the loop's own checks run with
    // normal allocation.
    prim::hooks::failAllocations(0);
    if (!threw) break;
    EXPECT_TRUE(dst.untouched()) << n;
  }
}

// Fresh blocks are filled with 0x00 in one pass and 0xff in the other; equal colours show no
// output sample depends on memory the conversion never wrote.
TEST(ConvertArgb, OutputIsIndependentOfAllocatorContents) {
  std::vector<short> first;
  for (int fill : {0x00, 0xff}) {
    prim::hooks::fillNewBlocks(fill);
    CFrameP<short> f;
    fillFrame<short>(f, 19, 13, 6, 0, 32767);
    ArgbBuffer<short> dst(25, 7);
    EXPECT_EQ(f.convertARGB(dst.data(), dst.stride, 25, 7, 1, 2), 0);
    if (first.empty())
      first = dst.colours();
    else
      EXPECT_EQ(dst.colours(), first);
  }
  // The fill hook is set back with -1 before the test ends.
  prim::hooks::fillNewBlocks(-1);
}

}  // namespace

namespace {

// Frames large enough for the output to be spread over bands of rows.
template <class T>
std::vector<T> convertedOn(int threads, int w, int h) {
  CFrameP<T> f;
  // The source is always 320 x 240, with levels 20 .. 230 scaled by 128 for 16-bit samples, while
  // the output size varies.
  const int scale = sizeof(T) == 1 ? 1 : 128;
  fillFrame(f, 320, 240, 21, 20 * scale, 230 * scale);
  ArgbBuffer<T> dst(w, h);
  EXPECT_EQ(qvtest::withThreads(threads, [&] { return f.convertARGB(dst.data(), dst.stride, w, h, 1, 0); }), 0);
  return dst.colours();
}

TEST(ConvertArgb, OneAndEightThreadsGiveTheSameBytes) {
  // The sizes cover the frame's own size, an upscale and a downscale, so both the per-pixel path
  // and the resize path are compared across thread counts.
  for (auto [w, h] : {std::pair{320, 240}, std::pair{650, 470}, std::pair{150, 100}}) {
    EXPECT_EQ(convertedOn<unsigned char>(1, w, h), convertedOn<unsigned char>(8, w, h)) << w << "x" << h;
    EXPECT_EQ(convertedOn<short>(1, w, h), convertedOn<short>(8, w, h)) << w << "x" << h;
  }
}

}  // namespace

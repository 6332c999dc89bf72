/*
 * Checks the unsharp mask against a closed form rebuilt here: unsharpScale turns a gain into an
 * integer k in thirty-seconds, blurAt recomputes the 3 x 3 or 5 x 5 Gaussian at a sample, and
 * sharpened8u or sharpened16s add the scaled detail back onto that blur. expectSharpened compares
 * a frame before and after UnsharpMask runs. It demands that exact result inside a border of 1 or
 * 2 samples and the untouched input everywhere else. Further tests use the allocation hooks to
 * count, fail and pre-fill the scratch blocks an UnsharpMask keeps between calls, and show that
 * their contents never reach the output.
 */
#include "rklib/src/multiframe/unsharp_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/saturate.h"
#include "tests/support/filter_reference.h"
#include "tests/support/marked_planes.h"
#include "tests/support/pimg_samples.h"

using namespace rklib;

namespace {

using qvtest::MarkedPlane;
using qvtest::MarkedPlanes;

// Gains of 1.05 or below, negatives and NaN all give 0, which means no sharpening; above that the
// scale is floor(min(gain, 8) x 32), so 1.06 gives floor(33.92) = 33 and anything from 8 up,
// infinity included, gives 256.
TEST(UnsharpScale, GainTableIsTruncatedThirtySecondsCappedAtEight) {
  EXPECT_EQ(unsharpScale(1.05f), 0);
  EXPECT_EQ(unsharpScale(1.0f), 0);
  EXPECT_EQ(unsharpScale(-3.f), 0);
  EXPECT_EQ(unsharpScale(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(unsharpScale(1.06f), 33);
  EXPECT_EQ(unsharpScale(2.f), 64);
  EXPECT_EQ(unsharpScale(8.f), 256);
  EXPECT_EQ(unsharpScale(100.f), 256);
  EXPECT_EQ(unsharpScale(std::numeric_limits<float>::infinity()), 256);
  // Sweeps past the cap at 8 in uneven steps; e.g. the step to about 2.0522 gives floor(65.67) =
  // 65.
  for (float g = 1.0505f; g < 9.f; g += 0.0371f)
    EXPECT_EQ(unsharpScale(g), static_cast<int>(std::floor(std::min(double(g), 8.0) * 32))) << g;
}

// The Gaussians of the sharpener, written out.
const int kGauss5[5][5] = {
    {2, 7, 12, 7, 2}, {7, 31, 52, 31, 7}, {12, 52, 127, 52, 12}, {7, 31, 52, 31, 7}, {2, 7, 12, 7, 2}};

// Recomputes the blur at (x, y) in integers: wide 0 is the 1-2-1 kernel in both directions, whose
// weights total 16, and any other value uses the 5 x 5 table, whose rows sum to 30, 128, 255, 128
// and 30, or 571 in all. The caller must keep (x, y) at least 1 or 2 samples from each edge.
template <class T>
int blurAt(const PIMG<T>& s, int x, int y, int wide) {
  std::int64_t sum = 0;
  if (wide == 0) {
    const int w[3] = {1, 2, 1};
    for (int r = -1; r <= 1; ++r)
      for (int c = -1; c <= 1; ++c) sum += w[r + 1] * w[c + 1] * s.row(y + r)[x + c];
    // Rounds half to even, e.g. 24 / 16 = 1.5 becomes 2 and 40 / 16 = 2.5 also becomes 2.
    return static_cast<int>(qvtest::divideHalfEven(sum, 16));
  }
  for (int r = -2; r <= 2; ++r)
    for (int c = -2; c <= 2; ++c) sum += kGauss5[r + 2][c + 2] * s.row(y + r)[x + c];
  return static_cast<int>(qvtest::divideHalfEven(sum, 571));
}

// The sharpened sample of frame f over blur g: the detail times k / 32, rounded half to even, capped at 255.
int sharpened8u(int f, int g, int k) {
  // Each direction is scaled separately, so both magnitudes are rounded as non-negative values and
  // capped at 255 before the sign is applied; only the one matching the sign of f - g is used. For
  // f = 100, g = 90, k = 64: up = 10 x 64 / 32 = 20, giving 110.
  const int up = static_cast<int>(std::min<std::int64_t>(255, qvtest::divideHalfEven(std::int64_t(f - g) * k, 32)));
  const int down = static_cast<int>(std::min<std::int64_t>(255, qvtest::divideHalfEven(std::int64_t(g - f) * k, 32)));
  // Clamps to 0..255 after adding: 250 over 200 at k = 256 gives up = min(255, 400) = 255, so 455
  // is cut to 255, and 3 over 150 gives 150 - 255, cut to 0.
  return f >= g ? std::min(255, g + up) : std::max(0, g - down);
}
// The 16-bit form saturates three times to the short range: the difference f - g, the scaled
// detail (rounded half to even) and the final sum.
int sharpened16s(int f, int g, int k) {
  const int detail = prim::saturate<short>(f - g);
  return prim::saturate<short>(g + prim::saturate<short>(qvtest::divideHalfEven(std::int64_t(detail) * k, 32)));
}

// The sharpened centre of a 3 x 3 frame whose centre is f and whose narrow blur there is exactly g: corners c and
// edges e with 4 f + 4 c + 8 e = 16 g.
int sharpenedCentre(int f, int g, float gain) {
  // Solves for edges and corners that make the 1-2-1 blur exactly g, with the centre weighing 4,
  // each edge 2 and each corner 1. For f = 100, g = 90: r = 1040, e = 86, c = (1040 - 688) / 4 =
  // 88, and 4 x 88 + 8 x 86 = 1040.
  const int r = 16 * g - 4 * f, e = r / 12, c = (r - 8 * e) / 4;
  // Not every (f, g) pair has such a solution within 0..255; this flags an example that cannot be
  // built.
  EXPECT_TRUE(c >= 0 && c <= 255 && e >= 0 && e <= 255 && 4 * c + 8 * e == r) << f << " over " << g;
  MarkedPlane<unsigned char> frame(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      frame.view.row(y)[x] = static_cast<unsigned char>(x == 1 && y == 1 ? f : (x == 1 || y == 1) ? e : c);
  // Confirms the frame's construction first, so a mismatch later points at the mask and not at the
  // frame.
  EXPECT_EQ(blurAt(frame.view, 1, 1, 0), g);
  UnsharpMask mask;
  // With wide 0 on a 3 x 3 frame, only the centre lies inside the 1-sample border, so it is the
  // one sample the call can change.
  mask.apply_8u(&frame.view, gain, 0);
  return frame.view.row(1)[1];
}

TEST(UnsharpMask, SharpensTheWorkedExamples) {
  struct Example {
    int f, g;
    float gain;
    int k, expected;
  };
  // The last two land on a half (1.5 and 2.5 above the blur): ties go to the even 2.
  const Example examples[] = {
      {100, 90, 2.f, 64, 110}, {90, 100, 2.f, 64, 80},    {250, 200, 8.f, 256, 255},
      {3, 150, 8.f, 256, 0},   {101, 100, 1.5f, 48, 102}, {101, 100, 2.5f, 80, 102},
  };
  // Each example is checked three ways: the gain table, the closed form and a real call on a built
  // frame.
  for (const Example& x : examples) {
    EXPECT_EQ(unsharpScale(x.gain), x.k) << x.gain;
    EXPECT_EQ(sharpened8u(x.f, x.g, x.k), x.expected) << x.f << " over " << x.g;
    EXPECT_EQ(sharpenedCentre(x.f, x.g, x.gain), x.expected) << x.f << " over " << x.g << " gain " << x.gain;
  }
}

template <class T>
void expectSharpened(const PIMG<T>& before, const PIMG<T>& after, float gain, int wide) {
  // b is the border the kernel cannot cover: 1 for the 3 x 3 blur, or 2 for the 5 x 5 blur that
  // any non-zero wide selects, such as the 3 used for 16-bit frames.
  const int k = unsharpScale(gain), b = wide == 0 ? 1 : 2;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      const bool interior = x >= b && y >= b && x < before.width - b && y < before.height - b;
      int expected = before.row(y)[x];
      // Border samples, and every sample when the gain scales to k = 0, must come out exactly as
      // they went in.
      if (interior && k > 0) {
        const int g = blurAt(before, x, y, wide);
        expected = sizeof(T) == 1 ? sharpened8u(expected, g, k) : sharpened16s(expected, g, k);
      }
      ASSERT_EQ(after.row(y)[x], expected) << "gain " << gain << " wide " << wide << " at " << x << "," << y;
    }
}

template <class T>
void copyView(const PIMG<T>& from, const PIMG<T>& to) {
  // Copies row by row through row(), so the padding between rows is left alone on both sides.
  for (int y = 0; y < from.height; ++y) std::copy(from.row(y), from.row(y) + from.width, to.row(y));
}

template <class T>
void checkClosedForm(std::initializer_list<int> wides, std::initializer_list<float> gains, double lo, double hi) {
  UnsharpMask mask;  // one object over several calls, as the kernels use it
  for (const int wide : wides)
    for (const float gain : gains) {
      // frame is sharpened in place while original keeps the input for the closed form; 17 x 11
      // leaves both interior and border several samples wide.
      MarkedPlane<T> original(17, 11), frame(17, 11);
      // The seed depends only on wide, so every gain for a given wide sees the same random frame.
      qvtest::fillRandom(original.view, lo, hi, 7 + wide);
      copyView(original.view, frame.view);
      if constexpr (sizeof(T) == 1)
        mask.apply_8u(&frame.view, gain, wide);
      else
        mask.apply_16s(&frame.view, gain, wide);
      expectSharpened(original.view, frame.view, gain, wide);
      // The call must not write into the marked padding around the view.
      EXPECT_TRUE(frame.paddingIntact());
    }
}

TEST(UnsharpMask, FramesMatchTheClosedFormOverTheInterior) {
  // The 8-bit gains cover the no-op cases 1.0 and 1.05, the first step at 1.06, a fractional 3.3,
  // and the cap reached at 8 and exceeded at 100.
  checkClosedForm<unsigned char>({0, 1}, {1.0f, 1.05f, 1.06f, 2.f, 3.3f, 8.f, 100.f}, 0, 256);
  // Samples span the whole short range, so detail and sums saturate at both ends.
  checkClosedForm<short>({0, 3}, {1.05f, 1.06f, 2.5f, 8.f, 100.f}, -32768, 32768);
}

TEST(UnsharpMask, ThreePlaneFramesUseOneGainPerPlane) {
  UnsharpMask mask;
  MarkedPlanes<unsigned char> original(12, 9), frame(12, 9);
  qvtest::fillRandom3(original.view, 0, 256, 5);
  for (int p = 0; p < 3; ++p) copyView(original.plane(p), frame.plane(p));
  // The middle plane's gain of 1.0 scales to 0, so that plane must come back unchanged while the
  // other two sharpen.
  const float gains[3] = {2.f, 1.0f, 7.5f};
  mask.apply_8uP3(&frame.view, gains, 0);
  for (int p = 0; p < 3; ++p) expectSharpened(original.plane(p), frame.plane(p), gains[p], 0);
}

TEST(UnsharpMask, ScratchIsReallocatedOnSizeChangesOnlyAndEvenForSmallGains) {
  UnsharpMask mask;
  MarkedPlane<unsigned char> a(10, 8), b(9, 8);
  // With no allocation set to fail, the counts below show three allocations per frame size.
  prim::hooks::failAllocations(0);
  mask.apply_8u(&a.view, 1.0f, 0);  // too small a gain to sharpen, yet the scratch takes the size
  EXPECT_EQ(prim::hooks::allocationCalls(), 3);
  mask.apply_8u(&a.view, 2.0f, 0);
  // Same size again: the scratch is reused and the count does not move.
  EXPECT_EQ(prim::hooks::allocationCalls(), 3);
  mask.apply_8u(&b.view, 2.0f, 1);
  // A width of 9 instead of 10 allocates three more blocks.
  EXPECT_EQ(prim::hooks::allocationCalls(), 6);
  MarkedPlane<unsigned char> original(9, 8);
  qvtest::fillRandom(original.view, 0, 256, 2);
  copyView(original.view, b.view);
  // The scratch sized for the new frame still gives the exact closed-form result.
  mask.apply_8u(&b.view, 2.0f, 1);
  expectSharpened(original.view, b.view, 2.0f, 1);
}

TEST(UnsharpMask, FailedScratchThrowsLeavesTheFrameAndRecoversOnTheNextCall) {
  UnsharpMask mask;
  MarkedPlane<short> original(10, 10), frame(10, 10);
  qvtest::fillRandom(original.view, -1000, 1000, 4);
  copyView(original.view, frame.view);
  // Makes the second allocation fail.
  prim::hooks::failAllocations(2);
  EXPECT_THROW(mask.apply_16s(&frame.view, 3.f, 0), MemoryException);
  prim::hooks::failAllocations(0);
  // The throw must come before any sample of the frame is written.
  EXPECT_EQ(qvtest::pixels(frame.view), qvtest::pixels(original.view));
  // With failures off again, the same object sharpens correctly, so the failed call left it
  // usable.
  mask.apply_16s(&frame.view, 3.f, 0);
  expectSharpened(original.view, frame.view, 3.f, 0);
}

TEST(UnsharpMask, FramesWithoutInteriorStayAsTheyWere) {
  UnsharpMask mask;
  // Each case has one side too short for the kernel: under 3 for the 3 x 3 blur (wide 0) or under
  // 5 for the 5 x 5 one (wide 1), which leaves no interior.
  for (const auto& c : {std::tuple{2, 9, 0}, std::tuple{9, 2, 0}, std::tuple{4, 9, 1}, std::tuple{9, 4, 1}}) {
    MarkedPlane<unsigned char> frame(std::get<0>(c), std::get<1>(c));
    qvtest::fillRandom(frame.view, 0, 256, 3);
    // all() includes the padding, so nothing at all may be written.
    const auto before = frame.all();
    mask.apply_8u(&frame.view, 4.f, std::get<2>(c));
    EXPECT_EQ(frame.all(), before);
  }
}

// The scratch images' borders are never computed; what they hold must not reach the frame.
TEST(UnsharpMask, ScratchContentDoesNotReachTheFrame) {
  std::vector<unsigned char> r8[2];
  std::vector<short> r16[2];
  for (int i = 0; i < 2; ++i) {
    // Fresh blocks are filled with 0x00 on the first pass and 0xff on the second; identical
    // outputs show that the scratch borders left uncomputed never reach the frame.
    prim::hooks::fillNewBlocks(i == 0 ? 0x00 : 0xff);
    UnsharpMask mask;
    MarkedPlane<unsigned char> f8(15, 12);
    MarkedPlane<short> f16(15, 12);
    qvtest::fillRandom(f8.view, 0, 256, 8);
    qvtest::fillRandom(f16.view, -32768, 32768, 9);
    mask.apply_8u(&f8.view, 5.f, 1);
    mask.apply_16s(&f16.view, 5.f, 1);
    // Turns the filling off again before the comparison so later tests are unaffected.
    prim::hooks::fillNewBlocks(-1);
    r8[i] = f8.all();
    r16[i] = f16.all();
  }
  EXPECT_EQ(r8[0], r8[1]);
  EXPECT_EQ(r16[0], r16[1]);
}

}  // namespace

/*
 * Checks the two-dimensional integer convolution filter2D and the fixed Gaussian and box masks
 * against naiveFilter, a direct double loop over the kernel. Four 2x interpolation phase kernels
 * are tested by their impulse responses, flat planes and hand-worked outputs. Further checks cover
 * rounding ties on both signs, random kernels on top-down and bottom-up views, refusal of bad
 * arguments without writing, the 5x5 byte division shortcut, and the float 3x3 Gaussian. Most
 * checks run their body inside qvtest::forEveryKernelSet, and the naive reference is computed once
 * outside it.
 */
#include "prim/filter2d/filter2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "prim/filter2d/masks.h"
#include "tests/support/filter_reference.h"
#include "tests/support/prim_kernels.h"
#include "tests/support/random_image.h"

namespace {

using prim::Size;
using qvtest::PaddedPlane;

// The naive convolution, written out from its definition: out(x, y) = round(sum of taps[r][c] x in(x + ax - c,
// y + ay - r) / divisor), ties to even, saturated.
template <class T>
void naiveFilter(PaddedPlane<T>& src, PaddedPlane<T>& dst, Size size, const std::vector<std::int32_t>& taps,
                 Size kernel, int ax, int ay, int divisor) {
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      // A 64-bit sum holds every product total these tests reach, e.g. 49 x 1300 x 32768 =
      // 2087321600.
      std::int64_t sum = 0;
      for (int r = 0; r < kernel.height; ++r)
        for (int c = 0; c < kernel.width; ++c)
          sum += std::int64_t{taps[r * kernel.width + c]} * src.at(x + ax - c, y + ay - r);
      // Rounds half to even before saturating, so a negative byte sum becomes 0 and a large one
      // becomes 255.
      dst.at(x, y) = prim::saturate<T>(qvtest::divideHalfEven(sum, divisor));
    }
}

// The four interpolation kernels of the 2x phases, as the video kernels pass them.
struct PhaseKernel {
  // Size is width by height, and the taps are stored row-major, width per row.
  Size size;
  int divisor;
  std::vector<std::int32_t> taps;
};
// Each divisor equals its kernel's tap sum. For phase (0, 0) the row sums 4, -31, 76, 926, 76,
// -31, 4 add to 1024; phase (1, 1) sums to 1028. This is why a flat plane maps to itself.
const PhaseKernel kPhase00{
    {7, 7}, 1024, {0,   0,   1,  2,  1,   0,   0,   0,   2,   -6,  -23, -6, 2,  0,   1,   -6,  -18,
                   122, -18, -6, 1,  2,   -23, 122, 724, 122, -23, 2,   1,  -6, -18, 122, -18, -6,
                   1,   0,   2,  -6, -23, -6,  2,   0,   0,   0,   1,   2,  1,  0,   0}};
const PhaseKernel kPhase10{
    {6, 7}, 1024, {0,   0,   2, 2, 0,   0,  1,  1,   -18, -18, 1, 1,   4,   -32, 67, 67, -32, 4, 5, -43, 500,
                   500, -43, 5, 4, -32, 67, 67, -32, 4,   1,   1, -18, -18, 1,   1,  0,  0,   2, 2, 0,   0}};
const PhaseKernel kPhase01{
    {7, 6}, 1024, {0, 1,   4,  5,   4,  1,   0, 0, 1, -32, -43, -32, 1, 0, 2, -18, 67, 500, 67, -18, 2,
                   2, -18, 67, 500, 67, -18, 2, 0, 1, -32, -43, -32, 1, 0, 0, 1,   4,  5,   4,  1,   0}};
const PhaseKernel kPhase11{
    {6, 6}, 1028, {0, 2,   5,   5,   2,   0, 2, -12, -42, -42, -12, 2, 5, -42, 339, 339, -42, 5,
                   5, -42, 339, 339, -42, 5, 2, -12, -42, -42, -12, 2, 0, 2,   5,   5,   2,   0}};
// The order is phase (0, 0), (1, 0), (0, 1), (1, 1).
const PhaseKernel* const kPhases[] = {&kPhase00, &kPhase10, &kPhase01, &kPhase11};

TEST(Filter2D, EachPhaseKernelIsItsOwnImpulseResponseAtTheAnchoredOffsets) {
  // A 16-bit impulse of the divisor's value: every output is exactly one tap. A 6-tap axis anchored at 3 reads
  // x - 2 .. x + 3, so its response spans offsets -3 .. +2 from the impulse.
  qvtest::forEveryKernelSet([&] {
    for (const PhaseKernel* k : kPhases) {
      // The filtered 9 x 9 region starts at (3, 3), so anchor 3 of a 7-tap axis reads 3 samples
      // either side and stays inside the 15 x 15 buffer with no margin.
      const int w = 15, h = 15, px = 7, py = 7;
      PaddedPlane<std::int16_t> src(w, h, 0, 0), dst(w, h, 0, -99);
      // The impulse equals the divisor, so each output is tap x divisor / divisor, which is
      // exactly the tap.
      src.at(px, py) = static_cast<std::int16_t>(k->divisor);
      ASSERT_EQ(prim::filter2D<std::int16_t>(&src.at(3, 3), src.stride, &dst.at(3, 3), dst.stride, Size{w - 6, h - 6},
                                             k->taps.data(), k->size, 3, 3, k->divisor),
                prim::kOk);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Output (x, y) meets the impulse through tap column c = x - px + 3. For example x = 5
          // uses column 1, and x = 10 gives c = 6, outside a 6-wide kernel, so 0.
          const int c = x - px + 3, r = y - py + 3;
          // The three-sample frame outside the region must keep its fill of -99.
          const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
          const bool support = c >= 0 && r >= 0 && c < k->size.width && r < k->size.height;
          const int expected = frame ? -99 : (support ? k->taps[r * k->size.width + c] : 0);
          ASSERT_EQ(dst.at(x, y), expected) << k->size.width << "x" << k->size.height << " at " << x << "," << y;
        }
    }
  });
}

TEST(Filter2D, PhaseKernelsKeepAFlatPlaneAndGiveTheWorkedExamples) {
  qvtest::forEveryKernelSet([&] {
    // A flat plane stays flat, also for the divisor 1028 and at 255.
    for (const PhaseKernel* k : kPhases)
      for (std::uint8_t v : {0, 1, 200, 255}) {
        // The 14 x 5 region at (3, 3) leaves three columns and rows on each side for the 7-tap
        // reach. The outputs outside it keep their fill of 7.
        PaddedPlane<std::uint8_t> src(20, 11, 0, v), dst(20, 11, 0, 7);
        ASSERT_EQ(prim::filter2D<std::uint8_t>(&src.at(3, 3), src.stride, &dst.at(3, 3), dst.stride, Size{14, 5},
                                               k->taps.data(), k->size, 3, 3, k->divisor),
                  prim::kOk);
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 20; ++x) ASSERT_EQ(dst.at(x, y), (x >= 3 && x < 17 && y >= 3 && y < 8) ? v : 7) << int(v);
      }
    // A bright 8-bit pixel on black, phase (0, 0): 180 at the centre, 30 beside it, 0 (a negative sum) two away.
    PaddedPlane<std::uint8_t> dot(15, 15, 0, 0), out(15, 15, 0, 0);
    // Traced with phase (0, 0): the centre tap gives 724 x 255 / 1024 = 180.29, so 180; the
    // neighbour tap gives 122 x 255 / 1024 = 30.38, so 30; and -23 two samples away gives a
    // negative sum that saturates to 0.
    dot.at(7, 7) = 255;
    ASSERT_EQ(prim::filter2D<std::uint8_t>(&dot.at(3, 3), dot.stride, &out.at(3, 3), out.stride, Size{9, 9},
                                           kPhase00.taps.data(), kPhase00.size, 3, 3, 1024),
              prim::kOk);
    EXPECT_EQ(out.at(7, 7), 180);
    EXPECT_EQ(out.at(6, 7), 30);
    EXPECT_EQ(out.at(7, 8), 30);
    EXPECT_EQ(out.at(9, 7), 0);
    EXPECT_EQ(out.at(7, 5), 0);
    // Columns alternating 0 and 100, phase (1, 0): a constant 50.
    PaddedPlane<std::uint8_t> stripes(16, 10, 0, 0), half(16, 10, 0, 0);
    // Odd columns hold 100. The column sums of phase (1, 0) are 15, -105, 602, 602, -105, 15, and
    // both the even and the odd ones add to 512, so every output is 100 x 512 / 1024 = 50.
    for (int y = 0; y < 10; ++y)
      for (int x = 1; x < 16; x += 2) stripes.at(x, y) = 100;
    ASSERT_EQ(prim::filter2D<std::uint8_t>(&stripes.at(3, 3), stripes.stride, &half.at(3, 3), half.stride, Size{10, 4},
                                           kPhase10.taps.data(), kPhase10.size, 3, 3, 1024),
              prim::kOk);
    for (int y = 3; y < 7; ++y)
      for (int x = 3; x < 13; ++x) EXPECT_EQ(half.at(x, y), 50) << x << "," << y;
  });
}

TEST(Filter2D, QuotientsRoundTiesToEvenOnBothSignsForEveryDivisor) {
  // One tap of 1: each output is the sample over the divisor. 1028 is not a shift, 1024 is.
  struct Case {
    std::int16_t sample;
    int divisor;
    std::int16_t expected;
  } const cases[] = {{514, 1028, 0},    {1542, 1028, 2},     {2570, 1028, 2},   {-514, 1028, 0}, {-1542, 1028, -2},
                     {-2570, 1028, -2}, {-2571, 1028, -3},   {512, 1024, 0},    {1536, 1024, 2}, {-512, 1024, 0},
                     {-1536, 1024, -2}, {-2560, 1024, -2},   {-2561, 1024, -3}, {5, 2, 2},       {-5, 2, -2},
                     {-7, 2, -4},       {-32768, 1, -32768}, {32767, 3, 10922}, {-13, 9, -1},    {-14, 9, -2}};
  const std::int32_t one = 1;
  qvtest::forEveryKernelSet([&] {
    // Traced: 2570 / 1028 = 2.5 gives 2, while -2571 / 1028 = -2.5009 gives -3; 32767 / 3 =
    // 10922.33 gives 10922; -13 / 9 = -1.44 gives -1 and -14 / 9 = -1.56 gives -2.
    for (const Case& c : cases)
      qvtest::expectUnaryResult(c.sample, c.expected, [&](auto... a) {
        // expectUnaryResult supplies the arguments up to the region size through a...; the lambda
        // appends a 1 x 1 kernel anchored at (0, 0).
        return prim::filter2D<std::int16_t>(a..., &one, Size{1, 1}, 0, 0, c.divisor);
      });
    // 8-bit: negative sums saturate to 0, large ones to 255.
    const std::int32_t minusTwo = -2, two = 2;
    // 9 x -2 = -18 saturates to 0, and 200 x 2 = 400 saturates to 255.
    qvtest::expectUnaryResult<std::uint8_t, std::uint8_t>(9, 0, [&](auto... a) {
      return prim::filter2D<std::uint8_t>(a..., &minusTwo, Size{1, 1}, 0, 0, 1);
    });
    qvtest::expectUnaryResult<std::uint8_t, std::uint8_t>(200, 255, [&](auto... a) {
      return prim::filter2D<std::uint8_t>(a..., &two, Size{1, 1}, 0, 0, 1);
    });
  });
}

// Runs eight trials of a random kernel, up to 7 x 7 with the anchor inside, on a random region.
// The source margin of 7 covers any kernel and anchor. Outputs carry a 1-sample margin filled with
// 5, so stray writes beside the region are caught.
template <class T>
void checkRandomKernels(std::uint64_t seed, int tapScale, int divisorFloor) {
  qvtest::Rng rng(seed);
  for (int trial = 0; trial < 8; ++trial) {
    const Size kernel{rng.uniformInt(1, 7), rng.uniformInt(1, 7)};
    const int ax = rng.uniformInt(0, kernel.width - 1), ay = rng.uniformInt(0, kernel.height - 1);
    std::vector<std::int32_t> taps(static_cast<std::size_t>(kernel.width) * kernel.height);
    int sum = 0;
    for (auto& t : taps) sum += std::abs(t = rng.uniformInt(-tapScale, tapScale));
    // For example absolute taps adding to 3000 give 1001, unless the floor is larger. This keeps
    // most outputs in range while some still saturate.
    const int divisor = std::max(divisorFloor, sum / 3 + 1);
    const Size size{rng.uniformInt(1, 300), rng.uniformInt(1, 6)};
    PaddedPlane<T> src(size.width, size.height, 7, 0), ref(size.width, size.height, 1, 5);
    src.buffer = qvtest::randomSamples<T>(src.buffer.size(), std::numeric_limits<T>::lowest(),
                                          std::numeric_limits<T>::max(), seed * 100 + trial);
    naiveFilter(src, ref, size, taps, kernel, ax, ay, divisor);
    qvtest::forEveryKernelSet([&] {
      PaddedPlane<T> out(size.width, size.height, 1, 5);
      // Bottom-up: the first row of the region is the last in memory.
      ASSERT_EQ(prim::filter2D<T>(&src.at(0, size.height - 1), -src.stride, &out.at(0, size.height - 1), -out.stride,
                                  size, taps.data(), kernel, ax, ay, divisor),
                prim::kOk);
      // A bottom-up call filters the rows in reverse, so its expected output is the naive filter
      // of the source mirrored top to bottom.
      PaddedPlane<T> flipped(size.width, size.height, 1, 5);
      PaddedPlane<T> srcFlipped = src;
      // The mirror covers the 7-row margins too, so the rows read above and below the region are
      // mirrored along with it.
      for (int y = -7; y < size.height + 7; ++y)
        for (int x = -7; x < size.width + 7; ++x) srcFlipped.at(x, y) = src.at(x, size.height - 1 - y);
      // The bottom-up call sees the rows in reverse order; compare with the naive filter of the flipped source.
      naiveFilter(srcFlipped, flipped, size, taps, kernel, ax, ay, divisor);
      // Columns -1 and width are in the margin and must keep their fill, which catches writes past
      // the row ends.
      for (int y = 0; y < size.height; ++y)
        for (int x = -1; x <= size.width; ++x)
          ASSERT_EQ(out.at(x, size.height - 1 - y), flipped.at(x, y)) << "trial " << trial << " at " << x << "," << y;
      // The same kernel top-down must reproduce the reference computed before the kernel-set loop.
      PaddedPlane<T> top(size.width, size.height, 1, 5);
      ASSERT_EQ(
          prim::filter2D<T>(src.data(), src.stride, top.data(), top.stride, size, taps.data(), kernel, ax, ay, divisor),
          prim::kOk);
      ASSERT_EQ(top.buffer, ref.buffer) << "trial " << trial;
    });
  }
}

TEST(Filter2D, RandomKernelsMatchTheNaiveSumOnSubViewsAndBottomUpRows) {
  // Byte and 16-bit samples with taps up to ±700 and no divisor floor.
  checkRandomKernels<std::uint8_t>(1, 700, 1);
  checkRandomKernels<std::int16_t>(2, 700, 1);
  // Sums beyond 2^30 and divisors beyond 2^16: the exact 64-bit path.
  checkRandomKernels<std::int16_t>(3, 1000, 70000);
  // 49 x 1300 x 32768 = 2087321600, just under 2^31.
  checkRandomKernels<std::int16_t>(4, 1300, 1);
}

TEST(Filter2D, RefusesBadKernelsAndRegionsWithoutWriting) {
  std::int16_t src[100] = {}, dst[100];
  std::fill(std::begin(dst), std::end(dst), 7);
  const std::int32_t taps[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::int32_t huge[2] = {40000, 40000};
  std::int16_t* s = src + 11;
  std::int16_t* d = dst + 11;
  const Size ok{4, 4};
  // kBadArg for anchor x 3 on a 3-wide kernel, a negative anchor y, a zero kernel width, and a
  // divisor of 0.
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, taps, Size{3, 3}, 3, 1, 9), prim::kBadArg);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, taps, Size{3, 3}, 1, -1, 9), prim::kBadArg);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, taps, Size{0, 3}, 0, 1, 9), prim::kBadArg);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, taps, Size{3, 3}, 1, 1, 0), prim::kBadArg);
  // Two taps of 40000 on 16-bit samples are refused here with kBadArg.
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, huge, Size{2, 1}, 1, 0, 9), prim::kBadArg);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, ok, nullptr, Size{3, 3}, 1, 1, 9), prim::kNullPtr);
  EXPECT_EQ(prim::filter2D<std::int16_t>(nullptr, 20, d, 20, ok, taps, Size{3, 3}, 1, 1, 9), prim::kNullPtr);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, Size{0, 4}, taps, Size{3, 3}, 1, 1, 9), prim::kSizeErr);
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 20, d, 20, Size{4, -1}, taps, Size{3, 3}, 1, 1, 9), prim::kSizeErr);
  // A 6-byte source step is shorter than a 4-sample row of 16-bit values (8 bytes).
  EXPECT_EQ(prim::filter2D<std::int16_t>(s, 6, d, 20, ok, taps, Size{3, 3}, 1, 1, 9), prim::kStepErr);
  // The fixed Gaussians check their region and pointers the same way.
  for (auto& f : {prim::filterGauss3x3<std::int16_t>, prim::filterGauss5x5<std::int16_t>}) {
    EXPECT_EQ(f(s, 20, d, 20, Size{0, 4}), prim::kSizeErr);
    EXPECT_EQ(f(s, 20, nullptr, 20, ok), prim::kNullPtr);
  }
  // Box masks with an even side, a zero or negative side, or a width of 65 are refused.
  for (Size mask : {Size{2, 3}, Size{3, 0}, Size{65, 3}, Size{-1, -1}})
    EXPECT_EQ(prim::filterBox<std::int16_t>(s, 20, d, 20, ok, mask), prim::kBadArg);
  EXPECT_EQ(prim::filterBox<std::int16_t>(s, 20, d, 20, Size{4, 0}, Size{3, 3}), prim::kSizeErr);
  // No refused call may write; every destination sample keeps its 7.
  for (std::int16_t v : dst) EXPECT_EQ(v, 7);
}

// The 5x5 byte path divides by 571 through divide571. It is compared with exact ties-to-even
// division for every sum up to kGauss5x5MaxSum8u, and the taps must add up to that divisor.
TEST(Gauss5x5, TheByteShortcutEqualsExactRoundingForEverySum) {
  for (std::uint32_t s = 0; s <= prim::kGauss5x5MaxSum8u; ++s)
    ASSERT_EQ(prim::divide571(s), static_cast<std::uint32_t>(qvtest::divideHalfEven(s, 571))) << s;
  std::int64_t taps = 0;
  for (std::int32_t t : prim::kGauss5x5Taps) taps += t;
  EXPECT_EQ(taps, 571);
}

// The fixed masks against the naive filter with their taps, on random 8- and 16-bit sub-views.
template <class T>
void checkFixedMasks(std::uint64_t seed) {
  const std::vector<std::int32_t> g3(std::begin(prim::kGauss3x3Taps), std::end(prim::kGauss3x3Taps));
  const std::vector<std::int32_t> g5(std::begin(prim::kGauss5x5Taps), std::end(prim::kGauss5x5Taps));
  // The sizes include a single sample, a lone column and a lone row. The source margin of 3 covers
  // the 5 x 5 reach of 2.
  for (Size size : {Size{1, 1}, Size{1, 9}, Size{37, 1}, Size{300, 7}}) {
    PaddedPlane<T> src(size.width, size.height, 3, 0);
    src.buffer = qvtest::randomSamples<T>(src.buffer.size(), std::numeric_limits<T>::lowest(),
                                          std::numeric_limits<T>::max(), seed++);
    struct Mask {
      std::vector<std::int32_t> taps;
      Size size;
      int divisor;
      prim::Status (*run)(const T*, std::ptrdiff_t, T*, std::ptrdiff_t, Size);
    };
    // Anchors sit at the mask centres (width / 2, height / 2), and each box divisor is its area,
    // e.g. 15 for the 5-wide, 3-tall box.
    const Mask masks[] = {
        {g3, {3, 3}, 16, prim::filterGauss3x3<T>},
        {g5, {5, 5}, 571, prim::filterGauss5x5<T>},
        {std::vector<std::int32_t>(9, 1),
         {3, 3},
         9,
         [](const T* s, std::ptrdiff_t ss, T* d, std::ptrdiff_t ds, Size z) {
           // A lambda without captures converts to the plain function pointer in Mask, adapting
           // filterBox with its fixed mask shape.
           return prim::filterBox(s, ss, d, ds, z, Size{3, 3});
         }},
        {std::vector<std::int32_t>(25, 1),
         {5, 5},
         25,
         [](const T* s, std::ptrdiff_t ss, T* d, std::ptrdiff_t ds, Size z) {
           return prim::filterBox(s, ss, d, ds, z, Size{5, 5});
         }},
        {std::vector<std::int32_t>(15, 1),
         {5, 3},
         15,
         [](const T* s, std::ptrdiff_t ss, T* d, std::ptrdiff_t ds, Size z) {
           return prim::filterBox(s, ss, d, ds, z, Size{5, 3});
         }},
    };
    for (const Mask& m : masks) {
      PaddedPlane<T> ref(size.width, size.height, 1, 3);
      // The reference is computed once per mask and reused for every kernel set.
      naiveFilter(src, ref, size, m.taps, m.size, m.size.width / 2, m.size.height / 2, m.divisor);
      qvtest::forEveryKernelSet([&] {
        PaddedPlane<T> out(size.width, size.height, 1, 3);
        ASSERT_EQ(m.run(src.data(), src.stride, out.data(), out.stride, size), prim::kOk);
        ASSERT_EQ(out.buffer, ref.buffer) << m.size.width << "x" << m.size.height << " divisor " << m.divisor << " on "
                                          << size.width << "x" << size.height;
      });
    }
  }
}

TEST(FixedMasks, GaussiansAndBoxMeansMatchTheNaiveSumsOnRandomSubViews) {
  checkFixedMasks<std::uint8_t>(70);
  checkFixedMasks<std::int16_t>(80);
}

// Box means of every shape against the naive sums, down planes taller than the window several times over and
// across two column chunks, with samples over the whole range: the running column sums must stay the window's own.
template <class T>
void checkBoxShapes(std::uint64_t seed) {
  struct Case {
    Size plane, mask;
  } const cases[] = {
      {{260, 40}, {1, 1}}, {{260, 40}, {3, 1}}, {{260, 40}, {1, 3}},  {{260, 40}, {7, 3}},  {{260, 40}, {3, 9}},
      {{260, 40}, {9, 9}}, {{1, 70}, {5, 5}},   {{1, 70}, {1, 31}},   {{70, 80}, {63, 63}}, {{70, 80}, {1, 63}},
      {{70, 80}, {63, 1}}, {{300, 2}, {5, 5}},
  };
  for (const Case& c : cases) {
    // Half the longer side, e.g. 31 for 63 x 63, covers the reach of every mask side because all
    // sides are odd.
    const int margin = std::max(c.mask.width, c.mask.height) / 2;
    PaddedPlane<T> src(c.plane.width, c.plane.height, margin, 0);
    src.buffer = qvtest::randomSamples<T>(src.buffer.size(), std::numeric_limits<T>::lowest(),
                                          std::numeric_limits<T>::max(), seed++);
    const std::vector<std::int32_t> ones(static_cast<std::size_t>(c.mask.width) * c.mask.height, 1);
    PaddedPlane<T> ref(c.plane.width, c.plane.height, 1, 3);
    // The divisor is the area, e.g. 81 for 9 x 9 or 3969 for 63 x 63. A 1 x 1 box must copy its
    // input.
    naiveFilter(src, ref, c.plane, ones, c.mask, c.mask.width / 2, c.mask.height / 2, c.mask.width * c.mask.height);
    qvtest::forEveryKernelSet([&] {
      PaddedPlane<T> out(c.plane.width, c.plane.height, 1, 3);
      ASSERT_EQ(prim::filterBox(src.data(), src.stride, out.data(), out.stride, c.plane, c.mask), prim::kOk);
      ASSERT_EQ(out.buffer, ref.buffer) << c.mask.width << "x" << c.mask.height << " on " << c.plane.width << "x"
                                        << c.plane.height;
    });
  }
}

TEST(FixedMasks, BoxMeansOfEveryShapeMatchTheNaiveSumsDownTallPlanes) {
  checkBoxShapes<std::uint8_t>(90);
  checkBoxShapes<std::int16_t>(100);
}

TEST(FixedMasks, Gauss3x3RoundsTiesToEvenOnBothSigns) {
  // A lone centre sample c: the output there is 4c / 16.
  struct Case {
    std::int16_t centre, expected;
  } const cases[] = {{2, 0}, {6, 2}, {10, 2}, {14, 4}, {-2, 0}, {-6, -2}, {-10, -2}, {-14, -4}};
  qvtest::forEveryKernelSet([&] {
    for (const Case& c : cases) {
      // Margin 0 on a 3 x 3 plane: the 1 x 1 region at (1, 1) reads exactly the plane, and the
      // corner (0, 0) is never written.
      PaddedPlane<std::int16_t> src(3, 3, 0, 0), dst(3, 3, 0, 99);
      src.at(1, 1) = c.centre;
      ASSERT_EQ(prim::filterGauss3x3(&src.at(1, 1), src.stride, &dst.at(1, 1), dst.stride, Size{1, 1}), prim::kOk);
      EXPECT_EQ(dst.at(1, 1), c.expected) << c.centre;
      EXPECT_EQ(dst.at(0, 0), 99);
      // The byte case reuses the centre clamped to 0. Its 3 x 3 buffer has a step of 3 bytes, and
      // the result is 0 for negative centres. Traced: 6 gives 24 / 16 = 1.5, so 2; 10 gives 2.5,
      // so 2.
      std::uint8_t b = static_cast<std::uint8_t>(c.centre < 0 ? 0 : c.centre), out = 99;
      const std::uint8_t ring[9] = {0, 0, 0, 0, b, 0, 0, 0, 0};
      ASSERT_EQ(prim::filterGauss3x3(ring + 4, 3, &out, 1, Size{1, 1}), prim::kOk);
      EXPECT_EQ(out, c.centre < 0 ? 0 : c.expected);
    }
  });
}

TEST(FixedMasks, FlatPlanesStayFlatAtTheLimits) {
  qvtest::forEveryKernelSet([&] {
    // Flat planes at both 16-bit extremes, including -1, must come back unchanged through both
    // Gaussians. The source margin of 2 covers the 5x5 reach.
    for (std::int16_t v : {-32768, -1, 0, 32767}) {
      PaddedPlane<std::int16_t> src(40, 5, 2, v);
      for (auto run : {prim::filterGauss3x3<std::int16_t>, prim::filterGauss5x5<std::int16_t>}) {
        PaddedPlane<std::int16_t> dst(40, 5, 0, 0);
        ASSERT_EQ(run(src.data(), src.stride, dst.data(), dst.stride, Size{40, 5}), prim::kOk);
        for (std::int16_t s : dst.buffer) ASSERT_EQ(s, v);
      }
    }
    // A flat 255 byte plane through the 5x5 Gaussian must stay 255 under divide571.
    PaddedPlane<std::uint8_t> src(40, 5, 2, 255), dst(40, 5, 0, 0);
    ASSERT_EQ(prim::filterGauss5x5(src.data(), src.stride, dst.data(), dst.stride, Size{40, 5}), prim::kOk);
    for (std::uint8_t s : dst.buffer) ASSERT_EQ(s, 255);
  });
}

TEST(Filter2d, Gauss3x3ReadsItsFrameAndMatchesTheWeights) {
  // A 6 x 4 region at (1, 1) of an 9 x 7 buffer: the frame around the region is read, the rest is not.
  const int stride = 9;
  std::vector<float> src = qvtest::randomSamples<float>(stride * 7, 0.0, 1.0, 5);
  std::vector<float> dst(src.size(), -1.f);
  const prim::Size region{6, 4};
  // Steps are in bytes: 9 floats of 4 bytes each.
  ASSERT_EQ(prim::filterGauss3x3(src.data() + stride + 1, stride * 4, dst.data() + stride + 1, stride * 4, region),
            prim::kOk);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < stride; ++x) {
      // The region is columns 1 .. 6 of rows 1 .. 4. Everything else, including the frame the
      // filter reads, must keep its -1 in the destination.
      const bool inside = y >= 1 && y <= 4 && x >= 1 && x <= 6;
      if (!inside) {
        EXPECT_EQ(dst[y * stride + x], -1.f);
        continue;
      }
      double s = 0;
      const double k[3] = {1, 2, 1};
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += k[i + 1] * k[j + 1] * src[(y + j) * stride + x + i];
      // Expected output is the outer product of 1, 2, 1 with itself over 16, computed in double
      // with a tolerance of 1e-6.
      EXPECT_NEAR(dst[y * stride + x], s / 16, 1e-6);
    }
}

TEST(Filter2d, Gauss3x3KeepsAConstantAndRefusesBadRegions) {
  qvtest::Rng rng(3);
  for (int i = 0; i < 100; ++i) {
    const float level = static_cast<float>(rng.uniform());
    std::vector<float> src(25, level), dst(25, 0.f);
    // Each 5-float row is 20 bytes. The 3 x 3 region at (1, 1) reads the whole 5 x 5 buffer, and a
    // constant level must come back exactly.
    ASSERT_EQ(prim::filterGauss3x3(src.data() + 6, 20, dst.data() + 6, 20, prim::Size{3, 3}), prim::kOk);
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 3; ++x) ASSERT_EQ(dst[y * 5 + x], level);
  }
  std::vector<float> src(25, 0.3f), dst(25, 0.f);
  EXPECT_EQ(prim::filterGauss3x3(nullptr, 20, dst.data(), 20, prim::Size{3, 3}), prim::kNullPtr);
  EXPECT_EQ(prim::filterGauss3x3(src.data(), 20, dst.data(), 20, prim::Size{3, 0}), prim::kSizeErr);
  // A step of 8 bytes is shorter than a 3-float row of 12 bytes, so kStepErr.
  EXPECT_EQ(prim::filterGauss3x3(src.data(), 8, dst.data(), 20, prim::Size{3, 3}), prim::kStepErr);
}

}  // namespace

/*
 * Tests the phase filters and the phase averages for 8-bit and 16-bit samples, with one and three
 * planes. Filters are checked against copies of the four kernels held here. Each output is a
 * kernel-weighted sum of the source, divided with round-half-to-even and saturated, and written
 * only where the whole kernel fits, three samples in from each edge. Averages are checked against
 * two- and four-sample means that leave the last row and column unwritten. Marked planes, whose
 * views sit inside larger images filled with a marker, show any write outside the expected region.
 * The tests also cover refused phases, small destinations, tiny sources and work-image allocation.
 */
#include "rklib/src/multiframe/phase_filters.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// The four kernels as tabled for the filters, copied here so that the test does not read the table it checks.
// clang-format off
const std::vector<int> kRef00 = {
    0, 0, 1, 2, 1, 0, 0,   0, 2, -6, -23, -6, 2, 0,   1, -6, -18, 122, -18, -6, 1,   2, -23, 122, 724, 122, -23, 2,
    1, -6, -18, 122, -18, -6, 1,   0, 2, -6, -23, -6, 2, 0,   0, 0, 1, 2, 1, 0, 0};
const std::vector<int> kRef10 = {
    0, 0, 2, 2, 0, 0,   1, 1, -18, -18, 1, 1,   4, -32, 67, 67, -32, 4,   5, -43, 500, 500, -43, 5,
    4, -32, 67, 67, -32, 4,   1, 1, -18, -18, 1, 1,   0, 0, 2, 2, 0, 0};
const std::vector<int> kRef01 = {
    0, 1, 4, 5, 4, 1, 0,   0, 1, -32, -43, -32, 1, 0,   2, -18, 67, 500, 67, -18, 2,   2, -18, 67, 500, 67, -18, 2,
    0, 1, -32, -43, -32, 1, 0,   0, 1, 4, 5, 4, 1, 0};
const std::vector<int> kRef11 = {
    0, 2, 5, 5, 2, 0,   2, -12, -42, -42, -12, 2,   5, -42, 339, 339, -42, 5,   5, -42, 339, 339, -42, 5,
    2, -12, -42, -42, -12, 2,   0, 2, 5, 5, 2, 0};
// clang-format on

struct RefKernel {
  // `taps` holds height rows of width taps each, in row-major order.
  int width, height, divisor;
  const std::vector<int>* taps;
  // Tap at kernel row r and column c; the sample it weights is given by originX and originY.
  int tap(int r, int c) const { return (*taps)[r * width + c]; }
  // A 7-tap axis is centred on the output, a 6-tap axis starts two samples before it.
  int originX() const { return width == 7 ? 3 : 2; }
  // A 6-tap axis reads samples -2 through +3 around the output, so its weights fall between the
  // output sample and the next one.
  int originY() const { return height == 7 ? 3 : 2; }
};

// Maps a phase to its kernel. Any pair other than the first three falls through to the (1, 1)
// kernel, so callers here pass only the four valid phases.
RefKernel refKernel(int dx, int dy) {
  if (dx == 0 && dy == 0) return {7, 7, 1024, &kRef00};
  if (dx == 1 && dy == 0) return {6, 7, 1024, &kRef10};
  if (dx == 0 && dy == 1) return {7, 6, 1024, &kRef01};
  return {6, 6, 1028, &kRef11};
}

// Phase (dx, dy) pairs in the order (0, 0), (1, 0), (0, 1), (1, 1); the averaging checks skip
// entry 0.
const int kPhases[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

template <class T>
T referenceAt(const PIMG<T>& src, int x, int y, int dx, int dy) {
  const RefKernel k = refKernel(dx, dy);
  std::int64_t sum = 0;
  for (int r = 0; r < k.height; ++r)
    for (int c = 0; c < k.width; ++c)
      sum += std::int64_t{k.tap(r, c)} * src.row(y - k.originY() + r)[x - k.originX() + c];
  // Accumulated in 64 bits so that 16-bit samples times the taps cannot overflow before the single
  // rounding step.
  return prim::saturate<T>(qvtest::divideHalfEven(sum, k.divisor));
}

// Every sample of the marked destination: the reference inside the filtered region, the marker elsewhere.
template <class T>
void expectFiltered(const PIMG<T>& src, const MarkedPlane<T>& dst, int dx, int dy) {
  // The source size sets the filtered region, while the loop walks the whole larger image,
  // including the marker border.
  const int w = src.width, h = src.height;
  for (int y = 0; y < dst.big->height; ++y)
    for (int x = 0; x < dst.big->width; ++x) {
      const int vx = x - 2, vy = y - 1;  // MarkedPlane's view starts at (2, 1)
      // The region excludes three samples on every side. For a 23-sample width that is columns 3
      // through 19.
      const bool region = vx >= 3 && vy >= 3 && vx < w - 3 && vy < h - 3;
      // Outside the region the destination must still hold the marker, which proves the filter
      // wrote nothing there.
      const T expected = region ? referenceAt(src, vx, vy, dx, dy) : static_cast<T>(qvtest::kPlaneMarker);
      ASSERT_EQ(dst.big->row(y)[x], expected) << "phase " << dx << dy << " at " << vx << "," << vy;
    }
}

// A one-plane member: phaseFilter_* or phaseAverage_*.
template <class T>
using PhaseMember = int (*)(const PIMG<T>*, PIMG<T>*, int, int);

// Runs one member on random content over the full sample range, for every phase, into a fresh
// marked destination each time.
template <class T>
void checkAgainstReference(PhaseMember<T> filter, double lo, double hi) {
  const int w = 23, h = 17;
  MarkedPlane<T> src(w, h);
  qvtest::fillRandom(src.view, lo, hi, 41);
  for (const auto& ph : kPhases) {
    MarkedPlane<T> dst(w, h);
    // A return of 1 is success; the refusal tests below expect 0.
    EXPECT_EQ(filter(&src.view, &dst.view, ph[0], ph[1]), 1);
    expectFiltered(src.view, dst, ph[0], ph[1]);
  }
}

TEST(PhaseFilter, EveryPhaseMatchesTheKernelSumRoundedHalfEvenAndSaturated) {
  checkAgainstReference<unsigned char>(phaseFilter_8uC1, 0, 256);
  checkAgainstReference<short>(phaseFilter_16sC1, -32768, 32768);
}

// Each three-plane call must equal three independent one-plane calls on the same planes, and must
// leave the image around the views untouched.
TEST(PhaseFilter, ThreePlaneMembersFilterEveryPlaneAlike) {
  const int w = 15, h = 12;
  MarkedPlanes<unsigned char> src8(w, h);
  MarkedPlanes<short> src16(w, h);
  qvtest::fillRandom3(src8.view, 0, 256, 7);
  qvtest::fillRandom3(src16.view, -32768, 32768, 8);
  for (const auto& ph : kPhases) {
    MarkedPlanes<unsigned char> dst8(w, h);
    MarkedPlanes<short> dst16(w, h);
    EXPECT_EQ(phaseFilter_8uC3(&src8.view, &dst8.view, ph[0], ph[1]), 1);
    EXPECT_EQ(phaseFilter_16sC3(&src16.view, &dst16.view, ph[0], ph[1]), 1);
    for (int p = 0; p < 3; ++p) {
      MarkedPlane<unsigned char> one8(w, h);
      MarkedPlane<short> one16(w, h);
      const PIMG<unsigned char> s8 = src8.plane(p);
      const PIMG<short> s16 = src16.plane(p);
      // The one-plane results serve as the expectation, since the one-plane members are themselves
      // checked against the reference above.
      phaseFilter_8uC1(&s8, &one8.view, ph[0], ph[1]);
      phaseFilter_16sC1(&s16, &one16.view, ph[0], ph[1]);
      EXPECT_EQ(qvtest::pixels(dst8.plane(p)), qvtest::pixels(one8.view)) << "plane " << p;
      EXPECT_EQ(qvtest::pixels(dst16.plane(p)), qvtest::pixels(one16.view)) << "plane " << p;
    }
    // Nothing outside the three planes' views.
    MarkedPlanes<unsigned char> fresh8(w, h);
    // Counts marker changes outside the views, comparing dst8 with a freshly built marked image
    // over the whole w + 4 by h + 2 area of each plane.
    int changedOutside = 0;
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 4; ++x) {
          const bool inView = x >= 2 && y >= 1 && x < w + 2 && y < h + 1;
          if (!inView && dst8.big->row(p, y)[x] != fresh8.big->row(p, y)[x]) ++changedOutside;
        }
    EXPECT_EQ(changedOutside, 0);
  }
}

// Each impulse response is its kernel: a 16-bit impulse of the divisor's height leaves the taps themselves, at
// the offsets where the kernel reads the impulse.
TEST(PhaseFilter, ImpulseResponseReproducesEachKernelAtItsOffsets) {
  // The impulse sits at the centre of a 19 by 19 plane, so every kernel offset around it lies
  // inside the filtered region.
  const int w = 19, h = 19, px = 9, py = 9;
  for (const auto& ph : kPhases) {
    const RefKernel k = refKernel(ph[0], ph[1]);
    int sum = 0;
    for (int t : *k.taps) sum += t;
    // Every kernel's taps sum to its divisor, so a flat plane is reproduced exactly.
    EXPECT_EQ(sum, k.divisor);
    // The library's own table must carry the same divisor as the copy held here.
    EXPECT_EQ(phaseKernels[phaseIndex(ph[0], ph[1])].divisor, k.divisor);
    MarkedPlane<short> src(w, h), dst(w, h);
    // An impulse equal to the divisor makes each output tap * divisor / divisor, exactly the tap,
    // with no rounding. Using 16-bit samples keeps the negative taps instead of saturating them to
    // 0.
    qvtest::fillRecord(src.view, 1, [&](int x, int y, int) { return x == px && y == py ? k.divisor : 0; });
    ASSERT_EQ(phaseFilter_16sC1(&src.view, &dst.view, ph[0], ph[1]), 1);
    for (int y = 3; y < h - 3; ++y)
      for (int x = 3; x < w - 3; ++x) {
        // Output (x, y) reads source (x - originX + c, y - originY + r): the impulse under tap (r, c).
        const int c = px - x + k.originX(), r = py - y + k.originY();
        // Outputs farther from the impulse than the kernel reaches must be exactly 0.
        const bool onKernel = c >= 0 && r >= 0 && c < k.width && r < k.height;
        EXPECT_EQ(dst.at(x, y), onKernel ? k.tap(r, c) : 0) << "phase " << ph[0] << ph[1] << " at " << x << "," << y;
      }
  }
}

TEST(PhaseFilter, FlatPlaneStaysFlatAndTheThreePixelFrameIsUntouched) {
  const int w = 12, h = 10;
  // Includes the extremes 0 and 255, so a flat plane must survive saturation on both sides.
  for (const int v : {0, 1, 200, 255}) {
    MarkedPlane<unsigned char> src(w, h);
    qvtest::fillRecord(src.view, 1, [&](int, int, int) { return v; });
    for (const auto& ph : kPhases) {
      MarkedPlane<unsigned char> dst(w, h);
      ASSERT_EQ(phaseFilter_8uC1(&src.view, &dst.view, ph[0], ph[1]), 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The three-sample frame inside the view keeps the marker for every phase.
          const bool region = x >= 3 && y >= 3 && x < w - 3 && y < h - 3;
          EXPECT_EQ(dst.at(x, y), region ? v : static_cast<unsigned char>(qvtest::kPlaneMarker))
              << v << " phase " << ph[0] << ph[1] << " at " << x << "," << y;
        }
    }
  }
  // Only the diagonal phase is checked at one interior sample for 16-bit extremes; with a 1028
  // divisor the sum is still exact, 1028 * v / 1028.
  for (const int v : {-32768, -5, 32767}) {
    MarkedPlane<short> src(w, h), dst(w, h);
    qvtest::fillRecord(src.view, 1, [&](int, int, int) { return v; });
    ASSERT_EQ(phaseFilter_16sC1(&src.view, &dst.view, 1, 1), 1);
    EXPECT_EQ(dst.at(5, 5), v);
  }
}

TEST(PhaseFilter, BrightPixelOnBlackGivesTheRoundedCentreTapsAndSaturatesNegativeSums) {
  MarkedPlane<unsigned char> src(15, 15), dst(15, 15);
  qvtest::fillRecord(src.view, 1, [](int x, int y, int) { return x == 7 && y == 7 ? 255 : 0; });
  ASSERT_EQ(phaseFilter_8uC1(&src.view, &dst.view, 0, 0), 1);
  // Centre tap 724: 255 * 724 / 1024 = 180.3, rounded to 180.
  EXPECT_EQ(dst.at(7, 7), 180);
  // The next taps out are 122: 255 * 122 / 1024 = 30.4, rounded to 30.
  for (const auto& n : {std::pair{6, 7}, std::pair{8, 7}, std::pair{7, 6}, std::pair{7, 8}})
    EXPECT_EQ(dst.at(n.first, n.second), 30);
  // Two out the taps are -23: 255 * -23 / 1024 is negative and saturates to 0 in 8 bits.
  for (const auto& n : {std::pair{5, 7}, std::pair{9, 7}, std::pair{7, 5}, std::pair{7, 9}})
    EXPECT_EQ(dst.at(n.first, n.second), 0);
}

TEST(PhaseFilter, HalfPixelPhaseOfAlternatingColumnsIsTheirMean) {
  MarkedPlane<unsigned char> src(16, 11), dst(16, 11);
  qvtest::fillRecord(src.view, 1, [](int x, int, int) { return x % 2 == 0 ? 0 : 100; });
  // Each row of the (1, 0) kernel is symmetric with even length, so its even-column and odd-column
  // taps sum alike, 512 each. The output is then 100 * 512 / 1024 = 50 everywhere in the region.
  ASSERT_EQ(phaseFilter_8uC1(&src.view, &dst.view, 1, 0), 1);
  for (int y = 3; y < 8; ++y)
    for (int x = 3; x < 13; ++x) EXPECT_EQ(dst.at(x, y), 50) << x << "," << y;
}

// The (1, 1) kernel sums to 1028, not 1024; a flat input comes back unchanged only if the filter
// divides by that same sum.
TEST(PhaseFilter, DiagonalPhaseDividesBy1028) {
  for (const int v : {200, 255}) {
    MarkedPlane<unsigned char> src(9, 9), dst(9, 9);
    qvtest::fillRecord(src.view, 1, [&](int, int, int) { return v; });
    ASSERT_EQ(phaseFilter_8uC1(&src.view, &dst.view, 1, 1), 1);
    EXPECT_EQ(dst.at(4, 4), v);
  }
}

// Invalid phases and destinations smaller than the source return 0, and every sample, marker
// border included, is compared before and after to show nothing was written.
TEST(PhaseFilter, RefusesBadPhasesAndSmallDestinationsWithoutWriting) {
  MarkedPlane<unsigned char> src(10, 10);
  qvtest::fillRandom(src.view, 0, 256, 3);
  const int bad[][2] = {{2, 0}, {0, -1}, {-1, 1}, {1, 2}};
  for (const auto& ph : bad) {
    MarkedPlane<unsigned char> dst(10, 10);
    const auto before = dst.all();
    EXPECT_EQ(phaseFilter_8uC1(&src.view, &dst.view, ph[0], ph[1]), 0);
    EXPECT_EQ(dst.all(), before);
  }
  // One sample short in either dimension, 9 by 10 or 10 by 9, is refused.
  for (const auto& size : {std::pair{9, 10}, std::pair{10, 9}}) {
    MarkedPlane<unsigned char> dst(size.first, size.second);
    const auto before = dst.all();
    EXPECT_EQ(phaseFilter_8uC1(&src.view, &dst.view, 1, 1), 0);
    EXPECT_EQ(dst.all(), before);
  }
  MarkedPlanes<short> src3(10, 10), dst3(10, 9);
  const auto before3 = dst3.all();
  // Both the short destination and the bad phase (0, 2) are refused by the three-plane member.
  EXPECT_EQ(phaseFilter_16sC3(&src3.view, &dst3.view, 0, 0), 0);
  EXPECT_EQ(phaseFilter_16sC3(&src3.view, &dst3.view, 0, 2), 0);
  EXPECT_EQ(dst3.all(), before3);
}

// Callers pad their tiles; a source without a filtered region is not an error.
TEST(PhaseFilter, SourceSmallerThanSevenWritesNothingAndReturnsOne) {
  // Sizes below 7 leave the region empty, since x >= 3 and x < w - 3 has no solution for w <= 6.
  // Zero by zero is included.
  for (const auto& size : {std::pair{6, 20}, std::pair{20, 6}, std::pair{1, 1}, std::pair{0, 0}}) {
    MarkedPlane<short> src(size.first, size.second), dst(20, 20);
    const auto before = dst.all();
    EXPECT_EQ(phaseFilter_16sC1(&src.view, &dst.view, 1, 0), 1);
    EXPECT_EQ(dst.all(), before);
    MarkedPlanes<unsigned char> src3(size.first, size.second), dst3(20, 20);
    const auto before3 = dst3.all();
    EXPECT_EQ(phaseFilter_8uC3(&src3.view, &dst3.view, 0, 1), 1);
    EXPECT_EQ(dst3.all(), before3);
  }
}

// ---- phase averages

template <class T>
T avg(int a, int b) {
  // Half-even mean of two samples, saturated to T.
  return prim::saturate<T>(qvtest::divideHalfEven(a + b, 2));
}

// The (1, 1) phase averages the two horizontal means, each rounded first, rather than taking one
// four-sample mean. Nested rounding can differ from a single rounding.
template <class T>
T referenceAverage(const PIMG<T>& s, int x, int y, int dx, int dy) {
  const auto at = [&](int i, int j) { return static_cast<int>(s.row(j)[i]); };
  // Phase (1, 0) reads x + 1 and phase (0, 1) reads y + 1, which is why the last column or row has
  // no output.
  if (dx == 1 && dy == 0) return avg<T>(at(x, y), at(x + 1, y));
  if (dx == 0 && dy == 1) return avg<T>(at(x, y), at(x, y + 1));
  return avg<T>(avg<T>(at(x, y), at(x + 1, y)), avg<T>(at(x, y + 1), at(x + 1, y + 1)));
}

template <class T>
void checkAveragesAgainstReference(PhaseMember<T> average, double lo, double hi) {
  const int w = 13, h = 9;
  MarkedPlane<T> src(w, h);
  qvtest::fillRandom(src.view, lo, hi, 5);
  // Starts at 1: phase (0, 0) is a copy and is checked on its own below.
  for (int i = 1; i < 4; ++i) {
    const int dx = kPhases[i][0], dy = kPhases[i][1];
    MarkedPlane<T> dst(w, h);
    ASSERT_EQ(average(&src.view, &dst.view, dx, dy), 1);
    for (int y = 0; y < dst.big->height; ++y)
      for (int x = 0; x < dst.big->width; ++x) {
        const int vx = x - 2, vy = y - 1;
        // The region ends one short of the width and height for every shifted phase, including the
        // single-axis ones.
        const bool region = vx >= 0 && vy >= 0 && vx < w - 1 && vy < h - 1;
        const T expected = region ? referenceAverage(src.view, vx, vy, dx, dy) : T(qvtest::kPlaneMarker);
        ASSERT_EQ(dst.big->row(y)[x], expected) << "phase " << dx << dy << " at " << vx << "," << vy;
      }
  }
}

// The last row and column are never written; the means round halves to even.
TEST(PhaseAverage, ShiftedPhasesMatchRoundedMeansAndLeaveLastRowAndColumn) {
  checkAveragesAgainstReference<unsigned char>(phaseAverage_8uC1, 0, 256);
  checkAveragesAgainstReference<short>(phaseAverage_16sC1, -32768, 32768);
}

TEST(PhaseAverage, MeansRoundHalvesToEven) {
  struct Case {
    int a, b, expected;
  } cases[] = {{1, 2, 2}, {2, 3, 2}, {254, 255, 254}, {0, 1, 0}};
  // A 2 by 2 source yields the single output (0, 0) for phase (1, 0).
  for (const auto& c : cases) {
    MarkedPlane<unsigned char> src(2, 2), dst(2, 2);
    qvtest::fillRecord(src.view, 1, [&](int x, int, int) { return x == 0 ? c.a : c.b; });
    ASSERT_EQ(phaseAverage_8uC1(&src.view, &dst.view, 1, 0), 1);
    EXPECT_EQ(dst.at(0, 0), c.expected) << c.a << "+" << c.b;
  }
  MarkedPlane<short> src(2, 2), dst(2, 2);
  qvtest::fillRecord(src.view, 1, [](int, int y, int) { return y == 0 ? -1 : -2; });
  ASSERT_EQ(phaseAverage_16sC1(&src.view, &dst.view, 0, 1), 1);
  EXPECT_EQ(dst.at(0, 0), -2);
}

TEST(PhaseAverage, PhaseZeroCopiesTheWholeSourceIntoAResizedDestination) {
  MarkedPlanes<unsigned char> src(6, 5);
  qvtest::fillRandom3(src.view, 0, 256, 9);
  // An empty scoped image: phase (0, 0) resizes it to the source size and copies every plane.
  ScopedImg<PIMG3<unsigned char>> dst;
  ASSERT_EQ(phaseAverage_8uC3(&src.view, dst.get(), 0, 0), 1);
  EXPECT_EQ(dst->width, 6);
  EXPECT_EQ(dst->height, 5);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(qvtest::pixels(qvtest::planeOf(*dst, p)), qvtest::pixels(src.plane(p)));
  MarkedPlane<short> s16(4, 3);
  qvtest::fillRandom(s16.view, -100, 100, 2);
  ScopedImg<PIMG<short>> d16;
  ASSERT_EQ(phaseAverage_16sC1(&s16.view, d16.get(), 0, 0), 1);
  EXPECT_EQ(qvtest::pixels(*d16), qvtest::pixels(s16.view));
}

TEST(PhaseAverage, ThreePlaneMembersAverageEveryPlane) {
  const int w = 7, h = 6;
  MarkedPlanes<short> src(w, h);
  qvtest::fillRandom3(src.view, -32768, 32768, 12);
  // A destination of w - 1 by h - 1 is large enough for phase (1, 1), although the filters require
  // the full source size.
  MarkedPlanes<short> dst(w - 1, h - 1);
  ASSERT_EQ(phaseAverage_16sC3(&src.view, &dst.view, 1, 1), 1);
  MarkedPlanes<unsigned char> src8(w, h), dst8(w, h);
  qvtest::fillRandom3(src8.view, 0, 256, 13);
  ASSERT_EQ(phaseAverage_8uC3(&src8.view, &dst8.view, 0, 1), 1);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < h - 1; ++y)
      for (int x = 0; x < w - 1; ++x) {
        EXPECT_EQ(dst.at(p, x, y), referenceAverage(src.plane(p), x, y, 1, 1));
        EXPECT_EQ(dst8.at(p, x, y), referenceAverage(src8.plane(p), x, y, 0, 1));
      }
  // Even for the vertical-only phase (0, 1), column w - 1 keeps the marker.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(dst8.at(p, w - 1, 0), static_cast<unsigned char>(qvtest::kPlaneMarker));
}

// For phase (1, 1) an 8 by 6 source needs a destination of at least 7 by 5, so 6 by 5 is refused
// unchanged.
TEST(PhaseAverage, RefusesBadPhasesAndSmallDestinationsWithoutWriting) {
  MarkedPlane<unsigned char> src(8, 6);
  for (const auto& ph : {std::pair{2, 0}, std::pair{0, -1}}) {
    MarkedPlane<unsigned char> dst(8, 6);
    const auto before = dst.all();
    EXPECT_EQ(phaseAverage_8uC1(&src.view, &dst.view, ph.first, ph.second), 0);
    EXPECT_EQ(dst.all(), before);
  }
  MarkedPlane<unsigned char> small(6, 5);
  const auto before = small.all();
  EXPECT_EQ(phaseAverage_8uC1(&src.view, &small.view, 1, 1), 0);
  EXPECT_EQ(small.all(), before);
}

TEST(PhaseAverage, FailedWorkImageThrowsBeforeWriting) {
  MarkedPlane<short> src(8, 6), dst(8, 6);
  qvtest::fillRandom(src.view, 0, 1000, 4);
  const auto before = dst.all();
  // Arms allocation failure for the call; passing 0 afterwards disarms it, so later tests allocate
  // normally.
  prim::hooks::failAllocations(1);
  // The destination is unchanged after the throw, so the work image is allocated before any output
  // sample is written.
  EXPECT_THROW(phaseAverage_16sC1(&src.view, &dst.view, 1, 1), MemoryException);
  prim::hooks::failAllocations(0);
  EXPECT_EQ(dst.all(), before);
}

// New blocks filled with 0x00 in one run and 0xff in the other must give identical results, so
// every work-image sample is written before it is read. Passing -1 turns the fill off.
TEST(PhaseAverage, WorkImageContentDoesNotReachTheResult) {
  MarkedPlane<unsigned char> src(9, 7);
  qvtest::fillRandom(src.view, 0, 256, 6);
  std::vector<unsigned char> results[2];
  for (int i = 0; i < 2; ++i) {
    MarkedPlane<unsigned char> dst(9, 7);
    prim::hooks::fillNewBlocks(i == 0 ? 0x00 : 0xff);
    phaseAverage_8uC1(&src.view, &dst.view, 1, 1);
    prim::hooks::fillNewBlocks(-1);
    results[i] = dst.all();
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace

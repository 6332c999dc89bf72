/*
 * Tests the two-times enlargement for 8-bit and 16-bit samples against a scalar reference written
 * in this file. For each of four phases the reference takes the library's phase filter output as a
 * first estimate. It then applies two weighted refinement passes over symmetric sample pairs from
 * the `kPhasePairs` table. Each pair's cost becomes a weight, from a byte table for 8 bits or a
 * float curve for 16 bits, and the prior weights the current estimate. The three shifted phases
 * are clamped to the luma range of their phase (0, 0) neighbours, which is why phase 0 must be
 * finished first. Further tests cover flat input, the clamp, size refusals, allocation failure and
 * the weight setup.
 */
#include "rklib/src/multiframe/sn2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/median_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/pimg_samples.h"
#include "tests/support/two_x_reference.h"

using namespace rklib;

namespace {

using qvtest::TestFrame;
using qvtest::ref::Frame;
using qvtest::ref::Plane;

// Width of the border left out of refinement on every side. The `Work` images are built as source
// size minus 2 * kMargin, with 6 and 6 passed as margins.
constexpr int kMargin = 6;

// ---- A scalar reference of the enlargement, written from its definition sample by sample.

template <class T>
constexpr bool kEight = sizeof(T) == 1;
template <class T>
constexpr int kLo = kEight<T> ? 0 : -32768;
template <class T>
constexpr int kHi = kEight<T> ? 255 : 32767;

template <class T>
int satT(long long v) {
  // Clamps to the sample range of T, 0..255 or -32768..32767.
  return static_cast<int>(std::min<long long>(std::max<long long>(v, kLo<T>), kHi<T>));
}
// 8-bit: exact; 16-bit: the saturated difference's saturated magnitude.
template <class T>
int absDiff(int a, int b) {
  if constexpr (kEight<T>) return std::abs(a - b);
  // For example a = -32768 and b = 0: the difference -32768 is in range, but its magnitude 32768
  // is not and saturates to 32767.
  return satT<T>(std::llabs(satT<T>(static_cast<long long>(a) - b)));
}
int half(int a, int b) {
  // Uses the current rounding mode, round-to-nearest-even by default, so (1 + 2) / 2 gives 2 and
  // (2 + 3) / 2 also gives 2.
  return static_cast<int>(std::nearbyint((a + b) / 2.0));
}

// The members of each sample type under one name.
int phaseFilter3(const PIMG3<unsigned char>* s, PIMG3<unsigned char>* d, int dx, int dy) {
  return phaseFilter_8uC3(s, d, dx, dy);
}
int phaseFilter3(const PIMG3<short>* s, PIMG3<short>* d, int dx, int dy) {
  return phaseFilter_16sC3(s, d, dx, dy);
}
// Passes the four phase images in order (0, 0), (1, 0), (0, 1), (1, 1), matching the phase index k
// with dx = k & 1 and dy = k >> 1.
int enlargeInto(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* const p[4], const float st[4], const float pr[4],
                int twice) {
  return sn2x_8uYUV(src, p[0], p[1], p[2], p[3], st, pr, twice);
}
int enlargeInto(const PIMG3<short>* src, PIMG3<short>* const p[4], const float st[4], const float pr[4], int twice) {
  return sn2x_16sYUV(src, p[0], p[1], p[2], p[3], st, pr, twice);
}
int refine(Sn2xWork* w, const PIMG3<unsigned char>* s, PIMG3<unsigned char>* p, int dx, int dy) {
  return sn2xPairRefine_8u(w, s, p, dx, dy);
}
int refine(Sn2xWork16* w, const PIMG3<short>* s, PIMG3<short>* p, int dx, int dy) {
  return sn2xPairRefine_16s(w, s, p, dx, dy);
}
void clamp(PIMG3<unsigned char>* p, int dx, int dy, const PIMG3<unsigned char>* q) {
  // Passes 6 and 6, the same values as kMargin.
  sn2xClamp_8u(p, dx, dy, 6, 6, q);
}
void clamp(PIMG3<short>* p, int dx, int dy, const PIMG3<short>* q) {
  sn2xClamp_16s(p, dx, dy, 6, 6, q);
}
template <class T>
using Work = std::conditional_t<sizeof(T) == 1, Sn2xWork, Sn2xWork16>;

// The weight of a cost for strength s: the byte table (8-bit) or the float curve (16-bit), both from the
// definitions.
struct RefWeights {
  double s;
  // For strength s: exp(-(c / s)^2) * 254.999, truncated. With s = 10, a cost of 10 gives 93 and a
  // cost of 0 gives 254.
  float weight8(int c) const { return static_cast<float>(static_cast<int>(std::exp(-(c / s) * (c / s)) * 254.999)); }
  float weight16(int c) const {
    return qvtest::ref::curveWeight(static_cast<float>(c), static_cast<float>(s), 1e30f, 1e-30f);
  }
};

// Refines P in place over the region inside kMargin, reading pairs from the unfiltered source S.
template <class T>
void refinePass(Frame& P, const Frame& S, int phase, double s, float prior, bool median) {
  // Phase 1 is (1, 0), 2 is (0, 1) and 3 is (1, 1).
  const int dx = phase & 1, dy = phase >> 1;
  const int w = S[0].w - 2 * kMargin, h = S[0].h - 2 * kMargin;
  const RefWeights rw{s};
  // For 8 bits the prior is scaled by 255 to match the byte weights, so a prior of 0.5 weighs as
  // 127.5.
  const float p = kEight<T> ? 255.f * prior : prior;
  // Each accumulator starts with the current estimate weighted by the prior, so a prior of 0 lets
  // the pairs alone decide.
  std::vector<float> sums[3], total(static_cast<std::size_t>(w) * h, p);
  for (int j = 0; j < 3; ++j) {
    sums[j].resize(total.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) sums[j][y * w + x] = static_cast<float>(P[j].at(kMargin + x, kMargin + y)) * p;
  }
  for (const auto& [ox, oy] : qvtest::ref::kPhasePairs[phase]) {
    std::vector<int> cost(total.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int px = kMargin + x, py = kMargin + y;
        // The two samples of a pair lie at offsets (ox, oy) and (dx - ox, dy - oy), symmetric
        // about the half-sample position of the phase. The estimate e is the current phase value.
        const int a = S[0].at(px + ox, py + oy), b = S[0].at(px + dx - ox, py + dy - oy), e = P[0].at(px, py);
        // Agreement of both pair samples with the estimate, saturated to T before being combined
        // with their mutual difference.
        const int agree = satT<T>(absDiff<T>(a, e) + absDiff<T>(b, e));
        // The cost is the rounded mean of the agreement and the pair's difference |a - b|.
        cost[y * w + x] = half(agree, absDiff<T>(a, b));
      }
    // Only the shifted phases median-filter their costs, 5 by 5 and only where the full window
    // fits. The filter reads the unfiltered copy, so results do not feed back into later medians.
    if (median) {
      std::vector<int> filtered = cost;
      for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) filtered[y * w + x] = qvtest::referenceMedian(cost, w, x, y, 5, 5, false);
      cost = filtered;
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = cost[y * w + x];
        // The weight depends only on the cost and the strength. Each pair also adds its rounded
        // plane-by-plane mean to the sums.
        const float W = kEight<T> ? rw.weight8(c) : rw.weight16(c);
        total[y * w + x] += W;
        const int px = kMargin + x, py = kMargin + y;
        for (int j = 0; j < 3; ++j) {
          const int m = half(S[j].at(px + ox, py + oy), S[j].at(px + dx - ox, py + dy - oy));
          sums[j][y * w + x] += W * static_cast<float>(m);
        }
      }
  }
  // Divides each accumulated sum by its total weight and writes the rounded, saturated result.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float t = total[y * w + x];
      // A zero total, possible with prior 0 and all pair weights 0, keeps the current estimate
      // rather than dividing by zero.
      if (t == 0.f) continue;
      for (int j = 0; j < 3; ++j)
        P[j].at(kMargin + x, kMargin + y) = satT<T>(std::llrint(std::nearbyint(sums[j][y * w + x] * (1.f / t))));
    }
}

// Clamps P's refined region against the phase (0, 0) image Q. The candidates are the samples of Q
// covering the phase's half-sample cell.
void refClamp(Frame& P, const Frame& Q, int phase) {
  const int dx = phase & 1, dy = phase >> 1;
  const int w = P[0].w, h = P[0].h;
  for (int y = kMargin; y < h - kMargin; ++y)
    for (int x = kMargin; x < w - kMargin; ++x) {
      // Phase 0 leaves a single candidate, so nothing can fall outside and nothing changes.
      std::vector<std::pair<int, int>> n = {{x, y}};
      if (dx == 1) n.push_back({x + 1, y});
      if (dy == 1) n.push_back({x, y + 1});
      if (dx == 1 && dy == 1) n.push_back({x + 1, y + 1});
      const auto luma = [&](std::pair<int, int> q) { return Q[0].at(q.first, q.second); };
      std::size_t lo = 0, hi = 0;
      for (std::size_t i = 1; i < n.size(); ++i) {
        // Two neighbours: the later of equal greatest; four: the earliest of equals.
        if (n.size() == 2 ? luma(n[i]) >= luma(n[hi]) : luma(n[i]) > luma(n[hi])) hi = i;
        if (luma(n[i]) < luma(n[lo])) lo = i;
      }
      // The decision uses luma only. When it fires, all three planes are copied from the chosen
      // neighbour, so a clamped sample takes that neighbour's colour.
      const int v = P[0].at(x, y);
      const std::pair<int, int>* take = v > luma(n[hi]) ? &n[hi] : (v < luma(n[lo]) ? &n[lo] : nullptr);
      if (take != nullptr)
        for (int j = 0; j < 3; ++j) P[j].at(x, y) = Q[j].at(take->first, take->second);
    }
}

// The four phases: the library's phase filters (checked on their own), then the passes and clamps.
template <class T>
std::vector<Frame> referenceEnlarge(const PIMG3<T>& src, const float strength[4], const float prior[4], bool twice) {
  // Builds the four phases in order; the clamps of phases 1 to 3 read out[0], which must already
  // be complete.
  const Frame S = qvtest::ref::fromRecord(src);
  std::vector<Frame> out;
  for (int k = 0; k < 4; ++k) {
    // Filtered into a frame built like the enlargement's outputs, so samples the filter leaves
    // alone compare equal as well.
    TestFrame<T> f(src.width, src.height, T(7));
    phaseFilter3(&src, &f.view, k & 1, k >> 1);
    Frame P = f.ref();
    // A strength at or below 0.1 skips refinement. A NaN strength fails this comparison too and
    // keeps the plain filter output.
    if (strength[k] > 0.1f) {
      // The second pass narrows the weights to three quarters of the strength.
      const float s2 = 0.75f * strength[k];
      refinePass<T>(P, S, k, strength[k], prior[k], k != 0);
      // After the first pass the shifted phases are always clamped; after the second only when
      // twice is set.
      if (k != 0) refClamp(P, out[0], k);
      refinePass<T>(P, S, k, s2, prior[k], k != 0);
      if (k != 0 && twice) refClamp(P, out[0], k);
    }
    out.push_back(P);
  }
  return out;
}

template <class T>
int enlarge(const PIMG3<T>* src, std::vector<std::unique_ptr<TestFrame<T>>>& out, const float strength[4],
            const float prior[4], int twice) {
  // Each output is a fresh frame built with T(7), matching the frames the reference filters into.
  out.clear();
  for (int k = 0; k < 4; ++k) out.push_back(std::make_unique<TestFrame<T>>(src->width, src->height, T(7)));
  PIMG3<T>* const p[4] = {&out[0]->view, &out[1]->view, &out[2]->view, &out[3]->view};
  return enlargeInto(src, p, strength, prior, twice);
}

// A photograph-like source: smooth planes with an edge and noise, so that pairs agree in some places and not in
// others.
template <class T>
void fillScene(const PIMG3<T>& img, int amplitude, std::uint64_t seed) {
  // A fixed seed makes the scene reproducible; the noise term only varies it by 0.05 either way.
  qvtest::Rng rng(seed);
  for (int j = 0; j < 3; ++j)
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        // Banded regions at 0.3 and 0.7 of the amplitude create edges where pairs disagree
        // strongly.
        const double edge = (2 * x + 3 * y + 5 * j) % 23 < 11 ? 0.3 : 0.7;
        const double v = edge + 0.2 * std::sin(0.4 * x + 0.3 * y + j) + 0.1 * (rng.uniform() - 0.5);
        img.row(j, y)[x] = static_cast<T>(satT<T>(std::lround(kLo<T> + v * amplitude)));
      }
}

template <class T>
class Sn2x : public ::testing::Test {};
using SampleTypes = ::testing::Types<unsigned char, short>;
TYPED_TEST_SUITE(Sn2x, SampleTypes);

// With all strengths 0 every phase is skipped, so the outputs equal the phase filters and the
// margins stay intact.
TYPED_TEST(Sn2x, ZeroStrengthGivesThePhaseFiltersExactly) {
  using T = TypeParam;
  TestFrame<T> src(31, 27);
  src.random(kLo<T>, kHi<T>, 11);
  const float strength[4] = {0, 0, 0, 0}, prior[4] = {1, 1, 1, 1};
  std::vector<std::unique_ptr<TestFrame<T>>> out;
  // Passes a nonzero twice flag, showing that the clamps do nothing when refinement is skipped.
  ASSERT_EQ(enlarge(&src.view, out, strength, prior, 1), 1);
  for (int k = 0; k < 4; ++k) {
    TestFrame<T> expected(31, 27, T(7));
    phaseFilter3(&src.view, &expected.view, k & 1, k >> 1);
    EXPECT_EQ(qvtest::pixels3(out[k]->view), qvtest::pixels3(expected.view)) << "phase " << k;
    EXPECT_TRUE(out[k]->marginIntact());
  }
}

// Runs each parameter set on a scene and on uniform noise, for both clamp settings, and compares
// every sample of every phase.
TYPED_TEST(Sn2x, BothTwinsMatchTheScalarReference) {
  using T = TypeParam;
  const int amplitude = kEight<T> ? 255 : 40000;
  // The 16-bit strengths are scaled so that the same cases span comparable ranges of 16-bit costs.
  const float unit = kEight<T> ? 1.f : 150.f;  // strengths in cost units of the sample type
  struct Case {
    float strength[4];
    float prior[4];
    int twice;
  };
  // The last case mixes a NaN strength, which skips phase 0, one just above the 0.1 cutoff, and a
  // huge one.
  const Case cases[] = {
      {{12, 20, 16, 30}, {1, 0.5f, 0.25f, 2}, 1},
      {{12, 20, 16, 30}, {1, 0.5f, 0.25f, 2}, 0},
      {{3, 40, 0.1f, 8}, {0, 0, 1, 0}, 1},  // prior 0: weight totals of 0 keep the estimate
      {{std::numeric_limits<float>::quiet_NaN(), 0.2f, 60, 1e30f}, {0.3f, 0.01f, 4, 1}, 1},
  };
  for (const Case& c : cases) {
    for (const int seed : {1, 2}) {
      TestFrame<T> src(33, 29);
      if (seed == 1)
        fillScene(src.view, amplitude, 5);
      else
        src.random(kLo<T>, kHi<T>, 17);
      float strength[4];
      // Non-finite strengths are passed unscaled.
      for (int k = 0; k < 4; ++k) strength[k] = c.strength[k] * (std::isfinite(c.strength[k]) ? unit : 1.f);
      std::vector<std::unique_ptr<TestFrame<T>>> out;
      ASSERT_EQ(enlarge(&src.view, out, strength, c.prior, c.twice), 1);
      // The reference takes the same strengths, already scaled, as the library.
      const auto expected = referenceEnlarge(src.view, strength, c.prior, c.twice != 0);
      for (int k = 0; k < 4; ++k) {
        const Frame got = out[k]->ref();
        for (int j = 0; j < 3; ++j)
          for (std::size_t i = 0; i < got[j].v.size(); ++i)
            ASSERT_EQ(got[j].v[i], expected[k][j].v[i])
                << "phase " << k << " plane " << j << " at " << i % got[j].w << "," << i / got[j].w << " strength "
                << strength[k] << " seed " << seed;
        EXPECT_TRUE(out[k]->marginIntact());
      }
    }
  }
}

// Every pair of a flat source has cost 0 and a mean equal to the flat value, so refinement keeps
// it. Flat values at the 8-bit and 16-bit maxima test saturation as well.
TYPED_TEST(Sn2x, FlatSourceGivesFlatPhases) {
  using T = TypeParam;
  TestFrame<T> src(25, 21);
  // The planes differ from one another, so a mix-up between planes would show.
  const T values[3] = {T(kEight<T> ? 180 : -1200), T(kEight<T> ? 60 : 20000), T(kEight<T> ? 255 : 32767)};
  for (int j = 0; j < 3; ++j) qvtest::fillRecord(src.plane(j), 1, [&](int, int, int) { return values[j]; });
  const float strength[4] = {10, 10, 10, 10}, prior[4] = {1, 1, 1, 1};
  std::vector<std::unique_ptr<TestFrame<T>>> out;
  ASSERT_EQ(enlarge(&src.view, out, strength, prior, 1), 1);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      for (int y = 3; y < 21 - 3; ++y)
        for (int x = 3; x < 25 - 3; ++x) ASSERT_EQ(out[k]->view.row(j, y)[x], values[j]) << k << j << x << y;
}

// Whether every sample of the refined region of a half-sample phase lies within its phase (0, 0) neighbours.
template <class T>
bool withinNeighbours(const PIMG3<T>& p, const PIMG3<T>& q, int phase) {
  // The four corners of the cell spanned by (x, y) and (x + dx, y + dy); for a single-axis phase
  // they reduce to two distinct samples.
  const int dx = phase & 1, dy = phase >> 1;
  for (int y = kMargin; y < p.height - kMargin; ++y)
    for (int x = kMargin; x < p.width - kMargin; ++x) {
      const int a = q.row(0, y)[x], b = q.row(0, y + dy)[x + dx];
      const int c = q.row(0, y)[x + dx], d = q.row(0, y + dy)[x];
      // Only luma, plane 0, is bounded, matching the clamp's luma-only decision.
      const int lo = std::min({a, b, c, d}), hi = std::max({a, b, c, d});
      if (p.row(0, y)[x] < lo || p.row(0, y)[x] > hi) return false;
    }
  return true;
}

// A very wide strength with a tiny prior lets the second pass move samples beyond the range the
// first clamp enforced, so only the second clamp keeps them within.
TYPED_TEST(Sn2x, ClampTwiceKeepsHalfPhasesWithinTheirNeighbours) {
  using T = TypeParam;
  TestFrame<T> src(40, 36);
  src.random(kLo<T>, kHi<T>, 23);
  const float s = kEight<T> ? 200.f : 60000.f;  // wide: the second pass averages far beyond the clamp
  const float strength[4] = {s, s, s, s}, prior[4] = {0.05f, 0.05f, 0.05f, 0.05f};
  std::vector<std::unique_ptr<TestFrame<T>>> once, twice;
  // Runs twice from the same source, differing only in the twice flag.
  ASSERT_EQ(enlarge(&src.view, twice, strength, prior, 1), 1);
  ASSERT_EQ(enlarge(&src.view, once, strength, prior, 0), 1);
  for (int k = 1; k < 4; ++k) {
    EXPECT_TRUE(withinNeighbours(twice[k]->view, twice[0]->view, k)) << "phase " << k;
    // Without the second clamp, at least one sample of every shifted phase leaves its range.
    EXPECT_FALSE(withinNeighbours(once[k]->view, once[0]->view, k)) << "phase " << k;
  }
  // Phase (0, 0) is never clamped.
  EXPECT_EQ(qvtest::pixels3(once[0]->view), qvtest::pixels3(twice[0]->view));

  // Without clampTwice the range holds after the first pass and its clamp.
  TestFrame<T> p00(40, 36), p10(40, 36);
  phaseFilter3(&src.view, &p00.view, 0, 0);
  phaseFilter3(&src.view, &p10.view, 1, 0);
  // A work image covering the source minus kMargin on every side, for a single hand-driven pass.
  Work<T> work(40 - 12, 36 - 12, 6, 6);
  // Median type 3, matching the shifted phases' median filtering in the reference.
  prepareSn2xPass(&work, s, prior[1], 3);
  ASSERT_EQ(refine(&work, &src.view, &p10.view, 1, 0), 1);
  // A single pass at this strength already leaves the range, so the clamp that follows has
  // something to correct.
  EXPECT_FALSE(withinNeighbours(p10.view, p00.view, 1));
  clamp(&p10.view, 1, 0, &p00.view);
  EXPECT_TRUE(withinNeighbours(p10.view, p00.view, 1));
}

// A 13 by 13 source is accepted. Anything below 13 in either dimension returns 0, yet the outputs
// still hold the phase filter results.
TYPED_TEST(Sn2x, SourceBelowThirteenReturnsZeroWithThePhaseFilters) {
  using T = TypeParam;
  for (const auto& [w, h] : {std::pair{12, 20}, std::pair{20, 12}, std::pair{13, 13}}) {
    TestFrame<T> src(w, h);
    src.random(kLo<T>, kHi<T>, 3);
    const float strength[4] = {10, 10, 10, 10}, prior[4] = {1, 1, 1, 1};
    std::vector<std::unique_ptr<TestFrame<T>>> out;
    const int rc = enlarge(&src.view, out, strength, prior, 1);
    // The refined region then has at least one sample, 13 - 2 * kMargin = 1.
    EXPECT_EQ(rc, w >= 13 && h >= 13 ? 1 : 0) << w << "x" << h;
    if (rc == 1) continue;
    for (int k = 0; k < 4; ++k) {
      TestFrame<T> expected(w, h, T(7));
      phaseFilter3(&src.view, &expected.view, k & 1, k >> 1);
      EXPECT_EQ(qvtest::pixels3(out[k]->view), qvtest::pixels3(expected.view));
    }
  }
}

// One phase image a sample narrower than the source makes the call return 0, before the first
// phase image is written.
TYPED_TEST(Sn2x, PhaseImagesSmallerThanTheSourceAreRefused) {
  using T = TypeParam;
  TestFrame<T> src(20, 20), small(19, 20, T(7)), a(20, 20, T(7)), b(20, 20, T(7)), c(20, 20, T(7));
  src.random(kLo<T>, kHi<T>, 3);
  const auto before = qvtest::pixels3(a.view);
  const float strength[4] = {10, 10, 10, 10}, prior[4] = {1, 1, 1, 1};
  PIMG3<T>* const phases[4] = {&a.view, &b.view, &c.view, &small.view};
  EXPECT_EQ(enlargeInto(&src.view, phases, strength, prior, 1), 0);
  EXPECT_EQ(qvtest::pixels3(a.view), before);
}

// Invalid phases make the refine return 0, and the clamp then writes nothing. The last comparison
// covers both calls.
TYPED_TEST(Sn2x, RefineRefusesAnythingButTheFourPhases) {
  using T = TypeParam;
  TestFrame<T> src(20, 20), p(20, 20);
  src.random(kLo<T>, kHi<T>, 3);
  p.random(kLo<T>, kHi<T>, 4);
  const auto before = qvtest::pixels3(p.view);
  for (const auto& [dx, dy] : {std::pair{2, 0}, std::pair{0, -1}}) {
    Work<T> work(8, 8, 6, 6);
    prepareSn2xPass(&work, 10, 1, 0);
    EXPECT_EQ(refine(&work, &src.view, &p.view, dx, dy), 0);
    clamp(&p.view, dx, dy, &src.view);
  }
  EXPECT_EQ(qvtest::pixels3(p.view), before);
}

TYPED_TEST(Sn2x, NewBlocksOfAnyContentGiveTheSameResult) {
  using T = TypeParam;
  TestFrame<T> src(30, 26);
  fillScene(src.view, kEight<T> ? 255 : 50000, 9);
  const float s = kEight<T> ? 15.f : 3000.f;
  const float strength[4] = {s, s, s, s}, prior[4] = {1, 0, 1, 0.5f};
  std::vector<T> results[2];
  for (int run = 0; run < 2; ++run) {
    // Fills new blocks with 0x00, then with 0xff; identical outputs show the enlargement reads no
    // work sample before writing it.
    prim::hooks::fillNewBlocks(run == 0 ? 0x00 : 0xff);
    std::vector<std::unique_ptr<TestFrame<T>>> out;
    ASSERT_EQ(enlarge(&src.view, out, strength, prior, 1), 1);
    for (const auto& o : out) {
      const auto v = qvtest::pixels3(o->view);
      results[run].insert(results[run].end(), v.begin(), v.end());
    }
  }
  // Turns the fill off again, so later tests are not affected.
  prim::hooks::fillNewBlocks(-1);
  EXPECT_EQ(results[0], results[1]);
}

TEST(Sn2xWeights, TableForStrengthTen) {
  Sn2xWork work(1, 1, 6, 6);
  prepareSn2xPass(&work, 10.f, 0.5f, 3);
  // Traced from the formula with s = 10: cost 0 gives 254.999, truncated to 254; cost 1 gives
  // 252.46, so 252.
  EXPECT_EQ(work.weights[0], 254);
  EXPECT_EQ(work.weights[1], 252);
  // Cost 10 gives exp(-1) * 254.999 = 93.8, truncated to 93; cost 30 gives exp(-9) * 254.999 =
  // 0.03, so 0.
  EXPECT_EQ(work.weights[10], 93);
  EXPECT_EQ(work.weights[30], 0);
  // An 8-bit prior of 0.5 is stored scaled by 255.
  EXPECT_FLOAT_EQ(work.prior, 127.5f);
  EXPECT_EQ(work.medianType, 3);
}

TEST(Sn2xWeights, CurveKnotsForAStrength) {
  Sn2xWork16 work(1, 1, 6, 6);
  prepareSn2xPass(&work, 100.f, 0.5f, 0);
  // The 16-bit work keeps the prior unscaled, 0.5, unlike the 8-bit table.
  EXPECT_EQ(work.knotCount, 13);
  EXPECT_FLOAT_EQ(work.knots[4], 100.f);
  EXPECT_FLOAT_EQ(work.knots[11], 500.f);
  EXPECT_FLOAT_EQ(work.knots[12], 1e30f);
  EXPECT_FLOAT_EQ(work.knotValues[3], 0.7788f);
  EXPECT_FLOAT_EQ(work.prior, 0.5f);
}

}  // namespace

namespace {

// Every allocation of an enlargement failing in turn: MemoryException, with the work images built so far
// released, until the call needs no more blocks than were allowed.
TYPED_TEST(Sn2x, AFailedAllocationThrowsMemoryException) {
  using T = TypeParam;
  TestFrame<T> src(24, 22);
  src.random(kLo<T>, kHi<T>, 5);
  const float strength[4] = {10, 10, 10, 10}, prior[4] = {1, 1, 1, 1};
  // Each attempt fails a later allocation than the one before. The limit of 100 bounds the
  // attempts, and the count returned is checked below.
  const int failures = qvtest::failEachAllocationInTurn(
      [&](auto arm) {
        std::vector<std::unique_ptr<TestFrame<T>>> out;
        for (int k = 0; k < 4; ++k) out.push_back(std::make_unique<TestFrame<T>>(24, 22));
        PIMG3<T>* const p[4] = {&out[0]->view, &out[1]->view, &out[2]->view, &out[3]->view};
        // Armed only after the four output frames exist, so only the enlargement's own allocations
        // can fail.
        arm();
        EXPECT_EQ(enlargeInto(&src.view, p, strength, prior, 1), 1);
      },
      100);
  // At least five allocations had to be failed in turn before the call went through.
  EXPECT_GE(failures, 5);
}

}  // namespace

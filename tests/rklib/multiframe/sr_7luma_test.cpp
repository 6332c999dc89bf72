/*
 * Tests sr_2X_7YFrameYCbCr, which enlarges from the seven records about a centre into four phase
 * images. Reference rebuilds the result from the definitions on int images. For each refined phase
 * it fills k cost-sorted candidate slots per pixel, then blends them with the phase-filter
 * estimate, and the main test requires byte equality with the kernel. Other tests cover the offset
 * table and the size, K and null-argument limits. They also cover the 0.51 strength threshold,
 * allocation behaviour, the confidence map that replaces plane 2, and the counts and symmetry of
 * logged candidates.
 */
#include "rklib/src/multiframe/sr_7luma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/phase_images.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

namespace ref = qvtest::ref;
using u8 = unsigned char;
constexpr ref::Depth k8 = ref::Depth::k8;
// Origin of the work region; every Reference read and the confidence write are offset from it.
constexpr int kX0 = kSr7YMarginX, kY0 = kSr7YMarginY;
constexpr float kInf = std::numeric_limits<float>::infinity();

using Sequence = qvtest::FrameSequence;
using Phases = qvtest::PhaseImages;

// Defaults used by most tests: four refined phases with equal strength and prior, four candidates
// kept per pixel, and no confidence map.
struct Params {
  float strength[4] = {3, 3, 3, 3};
  float prior[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  int k = 4;
  int confidence = 0;
};

// Goes through the logging overload only when a log is given; c is the centre record, so the
// default 3 uses records 0 .. 6.
template <class Log = NoCandidateLog>
int run(Sequence& s, Phases& ph, const Params& p, int c = 3, Log* log = nullptr) {
  if (log != nullptr)
    return sr_2X_7YFrameYCbCr(s.records.data(), c, &ph.img[0], &ph.img[1], &ph.img[2], &ph.img[3], p.strength, p.prior,
                              p.k, p.confidence, *log);
  return sr_2X_7YFrameYCbCr(s.records.data(), c, &ph.img[0], &ph.img[1], &ph.img[2], &ph.img[3], p.strength, p.prior,
                            p.k, p.confidence);
}

// ---- The step-by-step reference, written from the definitions on int images.

ref::Plane sub(const ref::Plane& a, const ref::Plane& b) {
  // Differences clipped at zero, so a map can never go negative when an allowance is taken off.
  return ref::map2(a, b, [](int x, int y) { return std::max(0, x - y); });
}
ref::Plane subC(const ref::Plane& a, int c) {
  return ref::map1(a, [c](int x) { return std::max(0, x - c); });
}
ref::Plane addSat(const ref::Plane& a, const ref::Plane& b) {
  return ref::add(a, b, k8);
}

// A 3-tap vertical median of the interior into a copy, then a 3-tap horizontal median of that copy back.
ref::Plane median3VH(const ref::Plane& a) {
  // A plane two samples wide or high has no interior and comes back unchanged; otherwise the
  // border rows and columns are always kept from the input.
  if (a.w <= 2 || a.h <= 2) return a;
  // Median of three without sorting. Example p=5, q=1, r=3: min(5,1)=1, then min(max(5,1),3)=3,
  // and the max of those is 3.
  auto med = [](int p, int q, int r) { return std::max(std::min(p, q), std::min(std::max(p, q), r)); };
  ref::Plane v = a, out = a;
  for (int y = 1; y + 1 < a.h; ++y)
    for (int x = 1; x + 1 < a.w; ++x) v.at(x, y) = med(a.at(x, y - 1), a.at(x, y), a.at(x, y + 1));
  for (int y = 1; y + 1 < a.h; ++y)
    for (int x = 1; x + 1 < a.w; ++x) out.at(x, y) = med(v.at(x - 1, y), v.at(x, y), v.at(x + 1, y));
  return out;
}

// For each refined phase, cost and value hold k candidates per work-region pixel in ascending
// cost. est is refined in place phase by phase, and F collects the confidence of phase (1, 1).
struct Reference {
  std::vector<ref::Frame> f;  // the seven frames
  ref::Frame est[4];          // the phase images (whole)
  int w, h, k, gx = 0, gy = 0;
  std::vector<ref::Plane> cost;
  std::vector<ref::Frame> value;
  ref::Plane F;

  // Plane 0 as a w x h window whose corner is the origin shifted by (dx, dy).
  ref::Plane Y(const ref::Frame& fr, int dx, int dy) const { return ref::at(fr[0], kX0 + dx, kY0 + dy, w, h); }
  ref::Frame all(const ref::Frame& fr, int dx, int dy) const {
    ref::Frame out;
    for (int p = 0; p < 3; ++p) out.push_back(ref::at(fr[p], kX0 + dx, kY0 + dy, w, h));
    return out;
  }

  // Costs restart at 255 for every phase, but values are allocated only once. Stale values left
  // under a 255 cost get weight T[255] = 0 in finish, so they never reach an estimate.
  void empty() {
    cost.assign(k, ref::Plane(w, h, 255));
    if (value.empty()) value.assign(k, ref::Frame(3, ref::Plane(w, h, 0)));
  }
  void insert(const ref::Plane& c, const ref::Frame& v) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Finds the first slot whose cost is above the candidate's, so a tie goes after the
        // earlier candidate. A cost of 255 never enters an empty slot.
        int at = 0;
        while (at < k && cost[at].at(x, y) <= c.at(x, y)) ++at;
        if (at == k) continue;
        // Shifts the later slots down one, dropping the last. Example k=4, costs {3, 7, 255, 255},
        // new cost 7: at=2, giving {3, 7, 7, 255}.
        for (int i = k - 1; i > at; --i) {
          cost[i].at(x, y) = cost[i - 1].at(x, y);
          for (int p = 0; p < 3; ++p) value[i][p].at(x, y) = value[i - 1][p].at(x, y);
        }
        cost[at].at(x, y) = c.at(x, y);
        for (int p = 0; p < 3; ++p) value[at][p].at(x, y) = v[p].at(x, y);
      }
  }
  // The candidate value: for each of the three planes, ref::avg of the two shifted windows.
  ref::Frame mean(const ref::Frame& a, int ax, int ay, const ref::Frame& b, int bx, int by) const {
    ref::Frame v;
    for (int p = 0; p < 3; ++p)
      v.push_back(ref::avg(ref::at(a[p], kX0 + ax, kY0 + ay, w, h), ref::at(b[p], kX0 + bx, kY0 + by, w, h), k8));
    return v;
  }
  void finish(float s, float prior, int phase, bool withF) {
    // The prior becomes a weight on the same 0 .. 255 scale as candidate weights. A zero or NaN
    // prior fails the comparison below and becomes 1e-6, so the total P is never zero.
    float p = prior * 255.f;
    // Held to 2^64: an infinite prior still gives the estimate (infinity over infinity would be NaN).
    p = p > 1e-6f ? std::min(p, 18446744073709551616.f) : 1e-6f;
    // Cost-to-weight table, truncated. Example s=3, cost 3: x=1, exp(-1) x 255 = 93.8, giving
    // weight 93.
    int T[256];
    for (int i = 0; i < 256; ++i) {
      const double x = i / static_cast<double>(s);
      T[i] = static_cast<int>(std::exp(-(x * x)) * 255);  // an infinite s: x = 0, every weight 255
    }
    // Empty slots keep cost 255, so this entry makes them weigh nothing.
    T[255] = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Weighted mean of the estimate (weight p) and the k candidate values (weights T[cost]),
        // per plane.
        float sums[3], P = p;
        for (int q = 0; q < 3; ++q) sums[q] = static_cast<float>(est[phase][q].at(kX0 + x, kY0 + y)) * p;
        for (int t = 0; t < k; ++t) {
          const float wt = static_cast<float>(T[cost[t].at(x, y)]);
          P = P + wt;
          for (int q = 0; q < 3; ++q) sums[q] = sums[q] + wt * static_cast<float>(value[t][q].at(x, y));
        }
        // F is half the weight total, rounded and saturated; with the default prior it is at least
        // half of 63.75, that is 32.
        if (withF) F.at(x, y) = ref::sat(ref::rne(0.5f * P), k8);
        // Sums are multiplied by the reciprocal of P; the test compares bytes exactly, so this
        // order of float operations is kept.
        const float Q = 1.f / P;
        for (int q = 0; q < 3; ++q) est[phase][q].at(kX0 + x, kY0 + y) = ref::sat(ref::rne(sums[q] * Q), k8);
      }
  }
  ref::Plane smooth(ref::Plane s) const { return ref::gauss(s, 2.5f); }
  // Strength plus 0.4, truncated. Example 2.7 gives 3 and 0.51 gives 0; an infinite strength gives
  // 255.
  int allowanceConstant(float s) const {
    // Held to 255: a large strength keeps the largest allowance instead of wrapping round to a small one.
    return static_cast<int>(std::min(255.0, std::trunc(static_cast<double>(s) + 0.4)));
  }

  // Cost pair against M, the smoothed allowance taken off, the value pair's mismatch against the estimate added.
  void halfCandidate(int phase, const ref::Plane& S, const ref::Plane& S2, int u, int cax, int cay, int cbx, int cby,
                     int v, int vax, int vay, int vbx, int vby) {
    // Cost pair: frames 3 - u and 3 + u at mirrored offsets, each set against the centre frame and
    // summed with saturation.
    const ref::Plane m = Y(f[3], 0, 0);
    const ref::Plane ca = Y(f[3 - u], cax, cay), cb = Y(f[3 + u], cbx, cby);
    ref::Plane D = addSat(ref::D(cb, m, k8), ref::D(ca, m, k8));
    // Each row is averaged with the row below and rounded with ref::rne; the last row keeps its
    // value.
    for (int r = 0; r + 1 < h; ++r)
      for (int x = 0; x < w; ++x) D.at(x, r) = ref::rne((D.at(x, r) + D.at(x, r + 1)) / 2.0);
    // The smoothed allowance is taken off the cost; the unsmoothed one is taken off the value
    // mismatch.
    D = sub(D, S2);
    const ref::Plane e = Y(est[phase], 0, 0);
    const ref::Plane va = Y(f[3 - v], vax, vay), vb = Y(f[3 + v], vbx, vby);
    ref::Plane t2 = sub(ref::avg(ref::D(vb, e, k8), ref::D(va, e, k8), k8), S);
    // Cost plus mismatch, averaged with the two value frames set against each other, then
    // median-filtered before the insert.
    D = ref::avg(addSat(D, t2), ref::D(vb, va, k8), k8);
    insert(median3VH(D), mean(f[3 - v], vax, vay, f[3 + v], vbx, vby));
  }

  // Phases run in order 0, 1, 2, 3. Phases 1 and 2 read est[3] before phase 3 refines it, so
  // reordering would change their results.
  void run(const float* strength, const float* prior, bool confidence) {
    F = ref::Plane(w, h, 0);
    // Compared as double: 0.51f lies just below 0.51 and refines nothing, and a NaN strength fails
    // the test as well.
    if (static_cast<double>(strength[0]) > 0.51) {
      empty();
      for (int v = 1; v <= 2; ++v)
        for (int i = -2; i <= 2; ++i)
          for (int j = -2; j <= 2; ++j) {
            // The two reads mirror each other about the origin: v times the motion, plus a search
            // offset (j, i) in -2 .. 2. That gives 2 x 25 = 50 candidates.
            const int ax = -v * gx - j, ay = -v * gy - i, bx = v * gx + j, by = v * gy + i;
            const ref::Plane e = Y(est[0], 0, 0);
            ref::Plane D = addSat(ref::D(Y(f[3 + v], bx, by), e, k8), ref::D(Y(f[3 - v], ax, ay), e, k8));
            insert(median3VH(D), mean(f[3 - v], ax, ay, f[3 + v], bx, by));
          }
      finish(strength[0], prior[0], 0, false);
    }
    for (int phase = 1; phase <= 2; ++phase) {
      if (!(static_cast<double>(strength[phase]) > 0.51)) continue;
      const bool alongX = phase == 1;
      const ref::Plane e = Y(est[phase], 0, 0), m = Y(f[3], 0, 0), p11 = Y(est[3], 0, 0);
      // Allowance for phase 1 or 2: the centre frame at the sample and at its neighbour along the
      // phase direction, each set against this phase's estimate, summed with saturation.
      ref::Plane S = addSat(ref::D(m, e, k8), ref::D(alongX ? Y(f[3], 1, 0) : Y(f[3], 0, 1), e, k8));
      // The same measure taken on the phase (1, 1) estimate, stepping back along the other axis.
      ref::Plane D = addSat(ref::D(p11, e, k8), ref::D(alongX ? Y(est[3], 0, -1) : Y(est[3], -1, 0), e, k8));
      S = subC(ref::avg(S, D, k8), allowanceConstant(strength[phase]));
      // Smoothed once per phase and shared by all 40 candidates (5 values of l x 8 table rows).
      const ref::Plane S2 = smooth(S);
      empty();
      for (int l = -2; l <= 2; ++l)
        for (const Sr7YOffsets& r : sr7YOffsetTable) {
          const int u = r.u, v = r.v;
          // Along x the table offsets go on the x axis and l shifts the y axis; phase 2 swaps the
          // two axes.
          if (alongX)
            halfCandidate(phase, S, S2, u, r.e0 - u * gx, -u * l - u * gy, r.e1 + u * gx, u * l + u * gy, v,
                          r.f0 - v * gx, -v * l - v * gy, r.f1 + v * gx, v * l + v * gy);
          else
            halfCandidate(phase, S, S2, u, -u * l - u * gx, r.e0 - u * gy, u * l + u * gx, r.e1 + u * gy, v,
                          -v * l - v * gx, r.f0 - v * gy, v * l + v * gx, r.f1 + v * gy);
        }
      finish(strength[phase], prior[phase], phase, false);
    }
    if (static_cast<double>(strength[3]) > 0.51) {
      const ref::Plane e = Y(est[3], 0, 0);
      // Allowance for phase (1, 1) from the four centre samples around the half sample: the top
      // pair and the bottom pair, then averaged.
      const ref::Plane top = addSat(ref::D(Y(f[3], 0, 0), e, k8), ref::D(Y(f[3], 1, 0), e, k8));
      const ref::Plane bottom = addSat(ref::D(Y(f[3], 0, 1), e, k8), ref::D(Y(f[3], 1, 1), e, k8));
      const ref::Plane S = subC(ref::avg(top, bottom, k8), allowanceConstant(strength[3]));
      const ref::Plane S2 = smooth(S);
      empty();
      // Block 0 crosses table rows 0 .. 3 in x and y (u=2, v=1); block 1 crosses rows 4 .. 7 (u=3,
      // v=2). That gives 16 + 16 = 32 candidates.
      for (int block = 0; block < 2; ++block)
        for (int mx = 4 * block; mx < 4 * block + 4; ++mx)
          for (int my = 4 * block; my < 4 * block + 4; ++my) {
            const Sr7YOffsets &rx = sr7YOffsetTable[mx], &ry = sr7YOffsetTable[my];
            const int u = block == 0 ? 2 : 3, v = block == 0 ? 1 : 2;
            halfCandidate(3, S, S2, u, rx.e0 - u * gx, ry.e0 - u * gy, rx.e1 + u * gx, ry.e1 + u * gy, v,
                          rx.f0 - v * gx, ry.f0 - v * gy, rx.f1 + v * gx, ry.f1 + v * gy);
          }
      // Only phase (1, 1) writes F.
      finish(strength[3], prior[3], 3, confidence);
    }
    // F, reset to zero at the start of the run, replaces plane 2 of the work region in all four
    // estimates. If phase (1, 1) was not refined it writes zeros.
    if (confidence)
      for (auto& e : est)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) e[2].at(kX0 + x, kY0 + y) = F.at(x, y);
  }
};

std::vector<u8> bytes(const Frame8& f) {
  return qvtest::pixels3(f);
}

// Compares all three planes of each of the four phase images byte for byte.
void expectPhasesEqual(const Phases& got, const Phases& want, const std::string& what) {
  for (int p = 0; p < 4; ++p) EXPECT_EQ(bytes(got.img[p]), bytes(want.img[p])) << what << " phase " << p;
}

// ---- Tests.

TEST(Sr7Luma, OffsetTableIsTheListedRows) {
  // u, v, e0, e1, f0, f1 of rows 0 .. 7.
  const int listed[8][6] = {{2, 1, 3, -3, 2, -1}, {2, 1, 1, -1, 1, 0}, {2, 1, -1, 1, 0, 1}, {2, 1, -3, 3, -1, 2},
                            {3, 2, 2, -2, 2, -1}, {3, 2, 1, -1, 1, 0}, {3, 2, -1, 1, 0, 1}, {3, 2, -2, 2, -1, 2}};
  // Checks each of the eight rows of sr7YOffsetTable against the listed values.
  for (int m = 0; m < 8; ++m) {
    const Sr7YOffsets& r = sr7YOffsetTable[m];
    const int got[6] = {r.u, r.v, r.e0, r.e1, r.f0, r.f1};
    EXPECT_TRUE(std::equal(got, got + 6, listed[m])) << "row " << m;
  }
}

// e0 + e1 = 0 keeps each cost pair mirrored about the sample; f0 + f1 = 1 keeps each value pair
// mirrored about the half sample.
TEST(Sr7Luma, OffsetTableRowsAreSymmetricAboutTheSampleAndTheHalfSample) {
  for (const Sr7YOffsets& r : sr7YOffsetTable) {
    EXPECT_EQ(r.e0 + r.e1, 0);
    EXPECT_EQ(r.f0 + r.f1, 1);
  }
}

TEST(Sr7Luma, MatchesTheStepByStepReference) {
  struct Case {
    int gx, gy, k, confidence;
    float strength[4];
    float prior[4];
    int W = 66, H = 50;
  };
  // Among the listed cases, an infinite strength puts every weight at 255 except the one for cost
  // 255. A NaN or zero prior falls to 1e-6. Strengths 0.5 and 0.51f skip their phase.
  const Case cases[] = {
      // The searched motion: odd x with even y (the grid), or even x with odd y (a diagonal neighbour).
      {0, 1, 4, 0, {3, 3, 3, 3}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {1, 2, 8, 1, {12, 2.7f, 40, 7}, {0.1f, 0.5f, 0.f, 1.f}},
      {-3, -2, 1, 1, {0.5f, 300, 5, 0.51f}, {0.3f, 0.05f, 0.2f, 0.2f}},
      {2, 1, 3, 0, {kInf, 6, 9, 20}, {0.2f, std::nanf(""), kInf, 0.4f}},
      // Work regions taller than the bands in which candidates are formed (32 rows), ending in a band of one row.
      {1, 0, 5, 1, {4, 4, 4, 4}, {0.2f, 0.2f, 0.2f, 0.2f}, 50, 36 + 65},
      {-1, 2, 2, 0, {9, 5, 7, 3}, {0.1f, 0.3f, 0.2f, 0.6f}, 48, 36 + 33},
  };
  for (const Case& cs : cases) {
    const int W = cs.W, H = cs.H;
    Sequence s(3, W, H, cs.gx, cs.gy, 3 + cs.gx);
    Params p;
    std::copy(cs.strength, cs.strength + 4, p.strength);
    std::copy(cs.prior, cs.prior + 4, p.prior);
    p.k = cs.k;
    p.confidence = cs.confidence;
    Phases got(W, H);
    ASSERT_EQ(run(s, got, p), 1);

    Reference r;
    for (const Frame8& f : s.records) r.f.push_back(ref::fromRecord(f));
    const Phases est = Phases::filtersOf(s.records[3]);
    for (int q = 0; q < 4; ++q) r.est[q] = ref::fromRecord(est.img[q]);
    // The reference work region is the frame less 44 columns and 36 rows.
    r.w = W - 44;
    r.h = H - 36;
    r.k = cs.k;
    const ImgSize size = makeSize(r.w, r.h);
    // The reference takes its motion from the same search on the same seven records, and the test
    // checks that the search found the scene's motion.
    searchMotionSeq_8uP3(s.records.data(), 3, kX0, kY0, &size, 4, 3, &r.gx, &r.gy);
    EXPECT_EQ(r.gx, cs.gx);
    EXPECT_EQ(r.gy, cs.gy);
    r.run(cs.strength, cs.prior, cs.confidence != 0);
    for (int q = 0; q < 4; ++q) {
      const ref::Frame g = ref::fromRecord(got.img[q]);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(g[k].v, r.est[q][k].v) << "motion " << cs.gx << "," << cs.gy << " phase " << q << " plane " << k;
    }
  }
}

TEST(Sr7Luma, RejectionAtTheLimitsCopiesTheCentreAndLeavesTheFramesAlone) {
  struct Case {
    int W, H, k, result;
  };
  // The limits: width 46, height 38, and k from 1 to 8 are accepted; one step past any of them
  // returns 0.
  const Case cases[] = {{45, 48, 4, 0}, {46, 48, 4, 1}, {60, 37, 4, 0}, {60, 38, 4, 1},
                        {60, 48, 0, 0}, {60, 48, 1, 1}, {60, 48, 8, 1}, {60, 48, 9, 0}};
  for (const Case& cs : cases) {
    Sequence s(3, cs.W, cs.H, 0, 0);
    const auto before = s.bytes();
    Phases ph(cs.W, cs.H);
    Params p;
    p.k = cs.k;
    const std::string what = std::to_string(cs.W) + "x" + std::to_string(cs.H) + " K " + std::to_string(cs.k);
    EXPECT_EQ(run(s, ph, p), cs.result) << what;
    EXPECT_EQ(s.bytes(), before) << what;
    // On refusal, every phase image becomes a full-size copy of the centre record.
    if (cs.result == 0)
      for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(ph.img[q].width, cs.W);
        EXPECT_EQ(ph.img[q].height, cs.H);
        EXPECT_EQ(bytes(ph.img[q]), bytes(s.records[3])) << what << " phase " << q;
      }
  }
}

TEST(Sr7Luma, FramesOrPhaseImagesSmallerThanTheCentreAreRefusedWithCentreCopies) {
  const int W = 60, H = 48;
  // Case 0 makes a later frame narrow, case 1 removes an earlier frame's Cr plane, and case 2
  // makes one phase image a row short.
  for (int which = 0; which < 3; ++which) {
    Sequence s(3, W, H, 0, 0);
    Phases ph(W, H);
    // A phase image of its own block, which the copy may reallocate.
    Frame8 own{};
    allocImg3_8u(&own, W, which == 2 ? H - 1 : H);
    if (which == 0) s.records[6].width = W - 1;      // a later frame one column short
    if (which == 1) s.records[0].data[2] = nullptr;  // an earlier frame without its Cr plane
    const auto before = s.bytes();
    const Params p;
    EXPECT_EQ(sr_2X_7YFrameYCbCr(s.records.data(), 3, &ph.img[0], &ph.img[1], &own, &ph.img[3], p.strength, p.prior,
                                 p.k, p.confidence),
              0)
        << which;
    EXPECT_EQ(s.bytes(), before) << which;
    // own is moved into ph.img[2] only after the call, so that all four phases can be checked
    // alike.
    ph.img[2] = own;
    for (int q = 0; q < 4; ++q) EXPECT_EQ(bytes(ph.img[q]), bytes(s.records[3])) << which << " phase " << q;
    releaseImg3(&own);
  }
}

TEST(Sr7Luma, NothingIsWrittenWithoutThreeRecordsBeforeTheCentre) {
  const int W = 60, H = 48;
  Sequence s(3, W, H, 0, 0);
  // Centres below 3 return 0 without writing the phase images, unlike the size refusals, which
  // write centre copies.
  for (int c : {-1, 0, 1, 2}) {
    Phases ph(W, H);
    Phases untouched(W, H);
    EXPECT_EQ(run(s, ph, Params{}, c), 0) << c;
    expectPhasesEqual(ph, untouched, "centre " + std::to_string(c));
  }
  Params p;
  Phases ph(W, H), untouched(W, H);
  EXPECT_EQ(sr_2X_7YFrameYCbCr(nullptr, 3, &ph.img[0], &ph.img[1], &ph.img[2], &ph.img[3], p.strength, p.prior, 4, 0),
            0);
  EXPECT_EQ(
      sr_2X_7YFrameYCbCr(s.records.data(), 3, &ph.img[0], nullptr, &ph.img[2], &ph.img[3], p.strength, p.prior, 4, 0),
      0);
  Frame8 noCentre = s.records[3];
  // A centre without its luma plane is refused the same way; the record is restored at the next
  // line before the comparison.
  s.records[3].data[0] = nullptr;
  EXPECT_EQ(run(s, ph, p), 0);
  s.records[3] = noCentre;
  expectPhasesEqual(ph, untouched, "null arguments");
}

// Any centre with three records on each side is enlarged from frames[c - 3 .. c + 3] alone: a centre of 4 in nine
// records gives what a centre of 3 gives in the list that starts one record later.
// The motion search and phase (0, 0) keep to those seven too, so no centre makes the kernel read a record it
// does not blend.
TEST(Sr7Luma, ACentreBeyondThreeReadsTheSevenRecordsAboutIt) {
  const int W = 66, H = 50;
  Sequence s(4, W, H, 1, 2, 9);
  Params p;
  const float strengths[4] = {12, 2.7f, 40, 7};
  std::copy(strengths, strengths + 4, p.strength);
  p.confidence = 1;
  // The outer records differ from a continued motion, so that reading them would show.
  for (const int outer : {0, 8})
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) s.records[outer].row(k, y)[x] = static_cast<u8>((x * 7 + y * 3 + k * 50) & 255);
  Phases atFour(W, H), shifted(W, H);
  ASSERT_EQ(run(s, atFour, p, 4), 1);
  ASSERT_EQ(sr_2X_7YFrameYCbCr(s.records.data() + 1, 3, &shifted.img[0], &shifted.img[1], &shifted.img[2],
                               &shifted.img[3], p.strength, p.prior, p.k, p.confidence),
            1);
  expectPhasesEqual(atFour, shifted, "centre 4 against centre 3 of the shifted list");
}

TEST(Sr7Luma, EveryStrengthBelowTheThresholdReturnsThePhaseFiltersAtOnce) {
  const int W = 60, H = 48;
  Sequence s(3, W, H, 1, 0);
  Params p;
  // Every strength is 0.5 or NaN, so no phase passes the 0.51 test.
  std::fill(p.strength, p.strength + 4, 0.5f);
  p.strength[2] = std::nanf("");
  Phases ph(W, H);
  CandidateRecorder log;
  prim::hooks::failAllocations(0);
  EXPECT_EQ(run(s, ph, p, 3, &log), 1);
  // Returns at once with the phase filters of the centre.
  EXPECT_EQ(prim::hooks::allocationCalls(), 0);  // no work images: the motion search and blends never started
  EXPECT_TRUE(log.candidates().empty());
  expectPhasesEqual(ph, Phases::filtersOf(s.records[3]), "strength 0.5");
}

TEST(Sr7Luma, StrengthsOfFloatPointFiftyOneRunTheSearchAndRefineNothing) {
  const int W = 60, H = 48;
  Sequence s(3, W, H, 1, 0);
  Params p;
  std::fill(p.strength, p.strength + 4, 0.51f);
  p.confidence = 1;
  Phases ph(W, H);
  CandidateRecorder log;
  prim::hooks::failAllocations(0);
  EXPECT_EQ(run(s, ph, p, 3, &log), 1);
  EXPECT_GT(prim::hooks::allocationCalls(), 0);  // past the shortcut
  EXPECT_TRUE(log.candidates().empty());
  // Nothing refined: the estimates, with the confidence map of an unrefined phase (1, 1), 0, over plane 2 of R.
  Phases want = Phases::filtersOf(s.records[3]);
  for (Frame8& img : want.img)
    for (int y = 0; y < H - 36; ++y) std::fill(img.row(2, kY0 + y) + kX0, img.row(2, kY0 + y) + W - kX0, u8{0});
  expectPhasesEqual(ph, want, "strength 0.51f");
}

TEST(Sr7Luma, AFlatFieldStaysFlat) {
  const int W = 64, H = 50;
  const int value[3] = {100, 60, 200};
  Sequence s(3, W, H, value);
  Params p;
  p.k = 5;
  const float strengths[4] = {4, 30, 0.8f, 200};
  std::copy(strengths, strengths + 4, p.strength);
  Phases ph(W, H);
  ASSERT_EQ(run(s, ph, p), 1);
  // Checked away from a three-pixel border.
  for (int q = 0; q < 4; ++q)
    for (int k = 0; k < 3; ++k)
      for (int y = 3; y < H - 3; ++y)
        for (int x = 3; x < W - 3; ++x)
          ASSERT_EQ(ph.img[q].row(k, y)[x], value[k]) << q << " " << k << " " << x << "," << y;
}

TEST(Sr7Luma, OutputsDoNotDependOnWhatNewBlocksHeld) {
  const int W = 64, H = 48;
  Sequence s(3, W, H, -1, 2, 5);
  for (int variant = 0; variant < 2; ++variant) {
    Params p;
    p.k = 6;
    p.confidence = 1;
    const float strengths[2][4] = {{5, 20, 3, 9}, {150, 8, 250, 0.4f}};
    std::copy(strengths[variant], strengths[variant] + 4, p.strength);
    std::vector<u8> out[2];
    // The same run on blocks first filled with 0x00 and then with 0xff must give identical bytes.
    for (int fill : {0x00, 0xff}) {
      prim::hooks::fillNewBlocks(fill);
      Phases ph(W, H);
      EXPECT_EQ(run(s, ph, p), 1);
      for (const Frame8& img : ph.img) {
        const auto b = bytes(img);
        out[fill & 1].insert(out[fill & 1].end(), b.begin(), b.end());
      }
    }
    prim::hooks::fillNewBlocks(-1);
    EXPECT_EQ(out[0], out[1]) << "variant " << variant;
  }
}

TEST(Sr7Luma, TheConfidenceMapReplacesPlaneTwoOfTheWorkRegionInEveryPhase) {
  const int W = 64, H = 48, w = W - 44, h = H - 36;
  Sequence s(3, W, H, 1, -2, 9);
  Params p;
  p.k = 3;
  const float strengths[4] = {6, 6, 6, 6};
  std::copy(strengths, strengths + 4, p.strength);
  Phases plain(W, H), marked(W, H);
  ASSERT_EQ(run(s, plain, p), 1);
  p.confidence = 1;
  ASSERT_EQ(run(s, marked, p), 1);
  std::vector<u8> first;
  for (int q = 0; q < 4; ++q) {
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(qvtest::pixels(qvtest::planeOf(marked.img[q], k)), qvtest::pixels(qvtest::planeOf(plain.img[q], k)));
    std::vector<u8> inside;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Outside the work region plane 2 must match the plain run; inside, the values must be the
        // same in all four phases.
        const bool inR = x >= kX0 && x < kX0 + w && y >= kY0 && y < kY0 + h;
        if (inR)
          inside.push_back(marked.img[q].row(2, y)[x]);
        else
          ASSERT_EQ(marked.img[q].row(2, y)[x], plain.img[q].row(2, y)[x]) << q << " " << x << "," << y;
      }
    if (q == 0) first = inside;
    EXPECT_EQ(inside, first) << "phase " << q;
  }
  // F is half the weight total of phase (1, 1): at least half the prior weight 0.25 x 255, rounded.
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](u8 f) { return f >= 32; }));
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](u8 f) { return f > 100; }));
}

TEST(Sr7Luma, AnOverwhelmingPriorKeepsTheEstimates) {
  const int W = 60, H = 48;
  Sequence s(3, W, H, 0, 1);
  Params p;
  std::fill(p.prior, p.prior + 4, kInf);
  // Each prior clamps to 2^64; beside that, candidate weights of at most 255 leave every sum at
  // the estimate.
  p.strength[0] = 1e30f;
  Phases ph(W, H);
  ASSERT_EQ(run(s, ph, p), 1);
  expectPhasesEqual(ph, Phases::filtersOf(s.records[3]), "infinite prior");
}

TEST(Sr7Luma, CandidatesComeInTheirCountsAndPairUpSymmetrically) {
  const int W = 66, H = 50;
  const int gx = -1, gy = 2;
  Sequence s(3, W, H, gx, gy, 4);
  Params p;
  p.k = 5;
  Phases ph(W, H);
  CandidateRecorder log;
  ASSERT_EQ(run(s, ph, p, 3, &log), 1);
  const auto& all = log.candidates();
  // 50 candidates for phase 0, 40 each for phases 1 and 2, and 32 for phase (1, 1), in that order.
  ASSERT_EQ(all.size(), 50u + 40 + 40 + 32);
  EXPECT_TRUE(log.pending().formers.empty());
  const int counts[4] = {50, 40, 40, 32};
  size_t n = 0;
  for (int phase = 0; phase < 4; ++phase) {
    const int px = phase & 1, py = phase >> 1;
    for (int i = 0; i < counts[phase]; ++i, ++n) {
      const LoggedCandidate& cand = all[n];
      EXPECT_EQ(cand.lo, 0);
      EXPECT_EQ(cand.hi, p.k - 1);
      const auto frameOf = [&](const CandidateRead& r) { return frameIndex(r, s.records.data(), 7); };
      if (phase == 0) {
        ASSERT_EQ(cand.formers.size(), 1u);
        EXPECT_STREQ(cand.formers[0], "pairCandidate_8uP3");
        const auto &m = cand.reads[0], &a = cand.reads[1], &b = cand.reads[2];
        EXPECT_EQ(m.image, ph.img[0].data[0]);
        const int v = 3 - frameOf(a);
        EXPECT_TRUE(v == 1 || v == 2);
        EXPECT_EQ(frameOf(b), 3 + v);
        // Phase-0 pairs mirror about the origin and lie within the search range of v times the
        // motion.
        EXPECT_EQ(a.x + b.x, 2 * kX0);
        EXPECT_EQ(a.y + b.y, 2 * kY0);
        EXPECT_LE(std::abs(b.x - kX0 - v * gx), 2);
        EXPECT_LE(std::abs(b.y - kY0 - v * gy), 2);
        continue;
      }
      ASSERT_EQ(cand.formers.size(), 2u);
      EXPECT_STREQ(cand.formers[0], "pairCostRows_8u");
      EXPECT_STREQ(cand.formers[1], "pairCandidateAdd_8uP3");
      // The cost pair about the output sample against M, e0 + e1 = 0 ...
      const auto &m = cand.reads[0], &ca = cand.reads[1], &cb = cand.reads[2];
      EXPECT_EQ(frameOf(m), 3);
      const int u = 3 - frameOf(ca);
      EXPECT_EQ(frameOf(cb), 3 + u);
      EXPECT_EQ(ca.x + cb.x, 2 * kX0);
      EXPECT_EQ(ca.y + cb.y, 2 * kY0);
      // ... and the value pair about the half sample against the estimate, f0 + f1 = 1.
      const auto &e = cand.reads[3], &va = cand.reads[4], &vb = cand.reads[5];
      EXPECT_EQ(e.image, ph.img[phase].data[0]);
      const int v = 3 - frameOf(va);
      EXPECT_EQ(frameOf(vb), 3 + v);
      // The value pair's sum carries the phase's half-sample offset, px along x and py along y.
      EXPECT_EQ(va.x + vb.x, 2 * kX0 + px);
      EXPECT_EQ(va.y + vb.y, 2 * kY0 + py);
      EXPECT_TRUE((u == 2 && v == 1) || (u == 3 && v == 2));
      // Rows 0 .. 3 of the table pair frames 3 -+ 2 with 3 -+ 1, rows 4 .. 7 frames 3 -+ 3 with 3 -+ 2; phase (1, 1)
      // takes the first 16 candidates from rows 0 .. 3.
      if (phase == 3) EXPECT_EQ(u, i < 16 ? 2 : 3);
    }
  }
}

}  // namespace

// Every allocation of a run failing in turn: MemoryException, with everything built so far released, until the
// run needs no more blocks than were allowed and succeeds.
TEST(Sr7Luma, AFailedAllocationThrowsMemoryException) {
  const int W = 60, H = 48;
  Sequence s(3, W, H, 1, 1, 3);
  Params p;
  p.k = 4;
  p.confidence = 1;
  // arm() lets the current allocation fail, so each pass fails one allocation further along the
  // run.
  const int throws = qvtest::failEachAllocationInTurn([&](auto arm) {
    Phases ph(W, H);
    arm();
    EXPECT_EQ(run(s, ph, p), 1);
  });
  // More than five allocations had to fail before a pass succeeded.
  EXPECT_GT(throws, 5);
}

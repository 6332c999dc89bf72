/*
 * Checks the plain and weighted N-frame YCbCr kernels, which build four phase images (one per (px,
 * py) in {0, 1}²) from a centre frame and its neighbours, against a step-by-step integer
 * reference, and then checks their refusals, candidate logs and gain arithmetic, plus the masked
 * block copy. The helper run picks the kernel from Params.weighted and from whether a log is
 * given, so every test calls both kernels through one path. expected rebuilds the same seeded
 * FrameSequence and runs the library's motion search on the unsharpened frames. It then sharpens
 * them with the library's unsharp mask, takes phase filters of the sharpened centre and hands
 * everything to Reference::run. Reference::run fills ranked per-pixel slots with insert and blends
 * them in finish, one phase at a time.
 */
#include "rklib/src/multiframe/sr_nframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "prim/core/status.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/pair_offsets.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "rklib/src/records/pimg_copy.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/phase_images.h"

using namespace rklib;

namespace {

namespace ref = qvtest::ref;
using qvtest::FrameSequence;
using qvtest::PhaseImages;
using u8 = unsigned char;
constexpr ref::Depth k8 = ref::Depth::k8;
// The work region starts kM pixels in from each edge, so a W by H frame gives a work region of W -
// 2*kM by H - 2*kM.
constexpr int kM = kSrNMargin;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Per-phase arrays are indexed by k = px + 2*py. slots holds the spatial count u, then the
// temporal count v. The default strength 3 passes the 0.51 threshold, so every phase blends by
// default.
struct Params {
  float strength[4] = {3, 3, 3, 3};
  float lumaGain = 1.5f;
  float prior[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  float chromaWeight[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  int slots[2] = {3, 3};
  float balance[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  bool weighted = false;
  float spatialSigma[4] = {1.5f, 0.5f, 2.f, 1.f};
  float temporalSigma[4] = {1.f, 2.5f, 0.8f, 1.2f};
  int confidence = 0;
};

// Only the null check on log chooses the overload with a log; the NoCandidateLog default type lets
// calls without a log compile.
template <class Log = NoCandidateLog>
int run(std::vector<Frame8>& frames, int half, PhaseImages& ph, const Params& p, Log* log = nullptr) {
  Frame8* f = frames.data();
  Frame8 *d0 = &ph.img[0], *d1 = &ph.img[1], *d2 = &ph.img[2], *d3 = &ph.img[3];
  if (p.weighted) {
    if (log != nullptr)
      return sr_2X_NFrameYCbCrW(f, half, d0, d1, d2, d3, p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots,
                                p.balance, p.spatialSigma, p.temporalSigma, p.confidence, *log);
    return sr_2X_NFrameYCbCrW(f, half, d0, d1, d2, d3, p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots,
                              p.balance, p.spatialSigma, p.temporalSigma, p.confidence);
  }
  if (log != nullptr)
    return sr_2X_NFrameYCbCr(f, half, d0, d1, d2, d3, p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots,
                             p.balance, p.confidence, *log);
  return sr_2X_NFrameYCbCr(f, half, d0, d1, d2, d3, p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots, p.balance,
                           p.confidence);
}

std::vector<u8> bytes(const Frame8& f) {
  return qvtest::pixels3(f);
}

// ---- The step-by-step reference, written from the definitions on int images.

// A parameter truncated to a byte, held to 0 .. 255 (NaN 0): a gain beyond a byte saturates, since wrapping round
// would make a chroma weight of 4 count for nothing.
int byteOf(float v) {
  // The negated comparison also sends negatives to 0, for example 0.5 * 64 = 32 and 3.99 * 64 =
  // 255.36, which truncates to 255.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<int>(v);
}

struct Reference {
  std::vector<ref::Frame> f;  // the sharpened frames
  ref::Frame est[4];          // the phase images
  // w and h give the work region's size; u spatial and v temporal slots per pixel are kept in rank
  // order across cost, payload and value; gx and gy are the global motion, left at 0 when no
  // search runs.
  int half, w, h, u, v, gx = 0, gy = 0;
  ref::Plane G;
  std::vector<ref::Plane> cost, payload;
  std::vector<ref::Frame> value;
  ref::Plane conf;

  // Cost 255 marks a slot no candidate reached, and finish skips such slots. That is why value is
  // cleared only once: stale values carried from an earlier phase never count.
  void empty() {
    cost.assign(u + v, ref::Plane(w, h, 255));
    payload.assign(u + v, ref::Plane(w, h, 255));
    if (value.empty()) value.assign(u + v, ref::Frame(3, ref::Plane(w, h, 0)));
  }
  // Per pixel, the candidate goes before the first slot in lo .. hi whose cost is strictly larger,
  // so on a tie the earlier candidate stays ahead. The slots behind it shift down one and the last
  // in the range drops out. For example, costs 10, 20, 255 with a candidate of 20 become 10, 20,
  // 20.
  void insert(const ref::PairOut& c, int lo, int hi) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int at = lo;
        while (at <= hi && cost[at].at(x, y) <= c.cost.at(x, y)) ++at;
        // A candidate that is no cheaper than every slot in the range is dropped.
        if (at > hi) continue;
        for (int i = hi; i > at; --i) {
          cost[i].at(x, y) = cost[i - 1].at(x, y);
          payload[i].at(x, y) = payload[i - 1].at(x, y);
          for (int p = 0; p < 3; ++p) value[i][p].at(x, y) = value[i - 1][p].at(x, y);
        }
        cost[at].at(x, y) = c.cost.at(x, y);
        payload[at].at(x, y) = c.work1.at(x, y);
        for (int p = 0; p < 3; ++p) value[at][p].at(x, y) = c.value[p].at(x, y);
      }
  }
  // The weight comes from the payload less the base, clamped at 0 and looked up in T, not from the
  // cost. The phase image's own value enters with weight 255 * prior, and the result is the
  // weighted mean rounded half to even. For example, s = 3 and d = 3 give x = 1 and T[3] = int(255
  // * e^-1) = 93.
  void finish(float s, float prior, int k, const ref::Plane* base) {
    int T[256];
    for (int i = 0; i < 256; ++i) {
      const double x = i / static_cast<double>(s);
      T[i] = static_cast<int>(std::exp(-(x * x)) * 255);  // an infinite s: x = 0, every weight 255
    }
    // A payload difference of 255 weighs nothing.
    T[255] = 0;
    const float p = 255.f * prior;
    conf = ref::Plane(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sums[3], total = p;
        for (int q = 0; q < 3; ++q) sums[q] = static_cast<float>(est[k][q].at(kM + x, kM + y)) * p;
        for (int i = 0; i < u + v; ++i) {
          if (cost[i].at(x, y) == 255) continue;
          const int d = std::max(0, payload[i].at(x, y) - (base != nullptr ? base->at(x, y) : 0));
          const float wt = static_cast<float>(T[d]);
          total += wt;
          for (int q = 0; q < 3; ++q) sums[q] += wt * static_cast<float>(value[i][q].at(x, y));
        }
        // conf is the mean candidate weight over all u + v slots, with empty slots counted as
        // zero; it is written even where the blend below is skipped.
        conf.at(x, y) = ref::sat(ref::rne((total - p) / static_cast<float>(u + v)), k8);
        // With a zero prior and every weight at 0, the phase image keeps its value instead of
        // being divided by zero.
        if (!(total > 0)) continue;
        const float r = 1.f / total;
        for (int q = 0; q < 3; ++q) est[k][q].at(kM + x, kM + y) = ref::sat(ref::rne(sums[q] * r), k8);
      }
  }

  // Phases run in order 0 .. 3. Each one clears the slots, fills spatial slots 0 .. u-1 and
  // temporal slots u .. u+v-1, then blends.
  void run(const Params& p, const Frame8& sharpCentre) {
    const ref::Frame& c = f[half];
    // G averages ref::D of the centre luma against its right neighbour and against its lower
    // neighbour over the work region, then smooths the result with a Gaussian of 1.2; it lowers
    // payloads in A and fills plane 1 under confidence.
    G = ref::avg(ref::D(ref::at(c[0], kM, kM, w, h), ref::at(c[0], kM + 1, kM, w, h), k8),
                 ref::D(ref::at(c[0], kM, kM, w, h), ref::at(c[0], kM, kM + 1, w, h), k8), k8);
    G = ref::gauss(G, 1.2f);
    // The search set depends only on the global motion, through searchSetFor.
    const SearchSet& set = srSearchTables[searchSetFor(gx, gy)];
    for (int k = 0; k < 4; ++k) {
      // k = 0, 1, 2, 3 gives phases (0, 0), (1, 0), (0, 1), (1, 1).
      const int px = k & 1, py = k >> 1;
      const float s = p.strength[k], b = p.balance[k];
      // A strength below 0.51, or NaN, leaves the phase unblended: phase 0 then becomes the
      // sharpened centre and the other phases keep their phase filters.
      const bool blend = s >= 0.51f;
      if (k == 0 && !blend) {
        est[0] = ref::fromRecord(sharpCentre);
        continue;
      }
      if (!blend) continue;
      // Only one of ks and kt moves with the balance. b = 0.75 gives ks 96 and kt 64, while b =
      // 0.25 gives ks 64 and kt 96. A NaN balance fails both comparisons, so both stay 64.
      const int kc = byteOf(p.chromaWeight[k] * 64.f);
      const int ks = b > 0.5f ? byteOf(b * 128.f) : 64;
      const int kt = b <= 0.5f ? byteOf((1.f - b) * 128.f) : 64;
      empty();
      // Spatial pairs are formed only below balance 0.95. Both reads come from the centre, at (ox,
      // oy) and (px - ox, py - oy), so their positions sum to 2*kM + px and 2*kM + py, symmetric
      // about the phase point.
      if (static_cast<double>(b) < 0.95) {
        const PairList& pairs = pairOffsets[k];
        for (int j = 0; j < pairs.count; ++j) {
          const int ox = pairs.ox[j], oy = pairs.oy[j];
          const float sigma = p.weighted ? p.spatialSigma[k] : -1.f;
          insert(
              ref::pairMap(est[k], c, c, kc, ks, sigma, kM, kM, kM + ox, kM + oy, kM + px - ox, kM + py - oy, w, h, k8),
              0, u - 1);
        }
      }
      // Temporal pairs are formed only above balance 0.05. For each distance pos, they take frames
      // half - pos and half + pos, with the reads shifted by pos times the global motion in
      // opposite directions. The offset rows follow the parity of px and py.
      if (static_cast<double>(b) > 0.05)
        for (int pos = 1; pos <= half; ++pos) {
          const SearchRows &xs = px ? set.odd : set.even, &ys = py ? set.odd : set.even;
          for (int i = 0; i < xs.counts[pos - 1]; ++i)
            for (int j = 0; j < ys.counts[pos - 1]; ++j) {
              const int ox = xs.offsets[pos - 1][i], oy = ys.offsets[pos - 1][j];
              const float sigma = p.weighted ? p.temporalSigma[k] : -1.f;
              insert(ref::pairMap(est[k], f[half - pos], f[half + pos], kc, kt, sigma, kM, kM, kM + ox - pos * gx,
                                  kM + oy - pos * gy, kM + px - ox + pos * gx, kM + py - oy + pos * gy, w, h, k8),
                     u, u + v - 1);
            }
        }
      // For phases 1 .. 3, A lowers each payload before the weight lookup: max(G - a, 0) / 4,
      // rounded and capped at 2s. For example, s = 3 and G = 20 give 17 / 4 = 4.25, rounded to 4,
      // under the cap 6.
      ref::Plane A(w, h);
      const int a = byteOf(s), cap = byteOf(2.f * s);
      for (std::size_t i = 0; i < A.v.size(); ++i) A.v[i] = std::min(ref::rne(std::max(G.v[i] - a, 0) / 4.0), cap);
      finish(s, p.prior[k], k, k == 0 ? nullptr : &A);
      // Plane 2 takes conf only in blended phases, because unblended ones leave the loop through
      // continue above.
      if (p.confidence)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) est[k][2].at(kM + x, kM + y) = conf.at(x, y);
    }
    // Plane 1 of every phase, blended or not, takes G. This happens after the loop, so no blend
    // overwrites it.
    if (p.confidence)
      for (auto& e : est)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) e[1].at(kM + x, kM + y) = G.at(x, y);
  }
};

// What the kernel should make of the sequence: the reference run on a copy sharpened by the library's unsharp mask
// after the library's motion search.
std::vector<ref::Frame> expected(int half, int W, int H, int mgx, int mgy, std::uint64_t seed, const Params& p, int* gx,
                                 int* gy) {
  // The same arguments and seed rebuild the frames the kernel was given, which it has since
  // sharpened in place.
  FrameSequence copy(half, W, H, mgx, mgy, seed);
  Reference r;
  r.half = half;
  r.w = W - 2 * kM;
  r.h = H - 2 * kM;
  r.u = p.slots[0];
  r.v = p.slots[1];
  // The search runs only if some phase will take temporal candidates; otherwise gx and gy stay 0.
  const bool temporal = std::any_of(p.balance, p.balance + 4, [](float b) { return static_cast<double>(b) > 0.05; });
  if (temporal) {
    const ImgSize size = makeSize(r.w, r.h);
    // Motion is searched on the unsharpened frames with ranges 4 and 4, before the unsharp mask
    // below changes them.
    searchMotionSeq_8uP3(copy.records.data(), half, kM, kM, &size, 4, 4, &r.gx, &r.gy);
  }
  *gx = r.gx;
  *gy = r.gy;
  UnsharpMask um;
  // Only luma is sharpened by lumaGain; both chroma gains are 1.
  const float gains[3] = {p.lumaGain, 1, 1};
  for (Frame8& f : copy.records) um.apply_8uP3(&f, gains, 0);
  for (const Frame8& f : copy.records) r.f.push_back(ref::fromRecord(f));
  // The phase filters come from the sharpened centre, which is also passed as phase 0's value when
  // that phase is not blended.
  const PhaseImages est = PhaseImages::filtersOf(copy.records[half]);
  for (int k = 0; k < 4; ++k) r.est[k] = ref::fromRecord(est.img[k]);
  r.run(p, copy.records[half]);
  return std::vector<ref::Frame>(r.est, r.est + 4);
}

// ---- Tests.

TEST(SrNFrame, MatchesTheStepByStepReference) {
  struct Case {
    int half, gx, gy;
    Params p;
    std::string name;
  };
  std::vector<Case> cases;
  // Motions the search can return with ranges 4 and 4: both components odd (the grid) or both even (a diagonal).
  cases.push_back({3, 1, -1, Params{}, "half 3, balanced"});
  {
    Params p;
    p.slots[0] = 2;
    p.slots[1] = 6;
    // Phase 2's balance of 1 drops its spatial pairs, and phase 3's balance of 0 drops its
    // temporal ones. A chroma weight of 4 saturates kc to 255.
    const float balance[4] = {0.75f, 0.25f, 1.f, 0.f}, strength[4] = {8, 3, 20, 5.5f};
    const float chroma[4] = {4.f, 0.1f, 1.f, 0.3f};
    std::copy(balance, balance + 4, p.balance);
    std::copy(strength, strength + 4, p.strength);
    std::copy(chroma, chroma + 4, p.chromaWeight);
    p.confidence = 1;
    cases.push_back({4, 0, 0, p, "half 4, still, mixed balance, confidence"});
  }
  {
    Params p;
    p.weighted = true;
    p.lumaGain = 2.5f;
    // Strengths 0.4 and 0.5 leave phases 0 and 3 unblended. The infinite strength makes every T
    // entry but the last 255, and makes byteOf clamp both a and cap to 255.
    const float strength[4] = {0.4f, 12, kInf, 0.5f}, prior[4] = {0.2f, 0.05f, 0.3f, 1.f};
    std::copy(strength, strength + 4, p.strength);
    std::copy(prior, prior + 4, p.prior);
    p.confidence = 1;
    cases.push_back({2, -2, 2, p, "half 2, weighted maps, phases (0, 0) and (1, 1) kept"});
  }
  {
    Params p;
    p.slots[0] = 5;
    p.slots[1] = 1;
    // A zero prior on phase 1 lets the candidate weights alone decide; pixels where all weights
    // are 0 keep their phase filter.
    p.prior[1] = 0;
    // With half 0 there are no neighbour frames, so the temporal loop runs zero times even though
    // the balance allows it.
    cases.push_back({0, 0, 0, p, "half 0, spatial only"});
  }
  for (const Case& cs : cases) {
    const int W = 66, H = 64;
    const std::uint64_t seed = 11 + cs.half;
    FrameSequence s(cs.half, W, H, cs.gx, cs.gy, seed);
    PhaseImages got(W, H);
    ASSERT_EQ(run(s.records, cs.half, got, cs.p), 1) << cs.name;
    int gx = 0, gy = 0;
    const auto want = expected(cs.half, W, H, cs.gx, cs.gy, seed, cs.p, &gx, &gy);
    // With half 0 no neighbour constrains the search, so motion is compared only when neighbours
    // exist.
    if (cs.half > 0) {
      EXPECT_EQ(gx, cs.gx) << cs.name;
      EXPECT_EQ(gy, cs.gy) << cs.name;
    }
    for (int k = 0; k < 4; ++k) {
      const ref::Frame g = ref::fromRecord(got.img[k]);
      for (int q = 0; q < 3; ++q) EXPECT_EQ(g[q].v, want[k][q].v) << cs.name << ": phase " << k << " plane " << q;
    }
    EXPECT_TRUE(s.marginsIntact() && got.marginsIntact()) << cs.name;
  }
}

TEST(SrNFrame, RejectionAtTheLimitsCopiesTheUnsharpenedCentreAndLeavesTheFramesAlone) {
  struct Case {
    int W, half, u, v, result;
  };
  // Width 45 is refused and 46 accepted. A zero slot count on either side, 6 + 7 slots and half 5
  // are refused, while 6 + 6 slots, half 4, and half 0 with 1 + 1 slots pass.
  const Case cases[] = {{45, 3, 3, 3, 0}, {46, 3, 3, 3, 1}, {60, 3, 0, 4, 0}, {60, 3, 4, 0, 0}, {60, 3, 6, 6, 1},
                        {60, 3, 6, 7, 0}, {60, 4, 3, 3, 1}, {60, 5, 3, 3, 0}, {60, 0, 1, 1, 1}};
  for (const Case& cs : cases) {
    const int H = 50;
    FrameSequence s(cs.half, cs.W, H, 1, 0);
    const auto before = s.bytes();
    PhaseImages ph(cs.W, H);
    Params p;
    p.lumaGain = 3;
    p.slots[0] = cs.u;
    p.slots[1] = cs.v;
    const std::string what = "W " + std::to_string(cs.W) + " half " + std::to_string(cs.half) + " slots " +
                             std::to_string(cs.u) + "+" + std::to_string(cs.v);
    EXPECT_EQ(run(s.records, cs.half, ph, p), cs.result) << what;
    if (cs.result == 1) {
      // A successful run sharpens the caller's frames in place.
      EXPECT_NE(s.bytes(), before) << what << ": the frames are sharpened in place";
      continue;
    }
    EXPECT_EQ(s.bytes(), before) << what;
    // A refusal writes the unsharpened centre into all four phase images.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes(ph.img[k]), bytes(s.records[cs.half])) << what << " phase " << k;
  }
  // The height's limit, likewise.
  for (int H : {45, 46}) {
    FrameSequence s(1, 60, H, 0, 0);
    PhaseImages ph(60, H);
    EXPECT_EQ(run(s.records, 1, ph, Params{}), H == 46 ? 1 : 0) << H;
  }
}

TEST(SrNFrame, FramesOrPhaseImagesSmallerThanTheCentreAreRefusedWithCentreCopies) {
  const int W = 60, H = 50;
  // which picks the fault: 0 a short neighbour frame, 1 a neighbour missing plane 1, 2 a narrow
  // phase image, 3 a neighbour whose row step is below the width.
  for (int which = 0; which < 4; ++which) {
    FrameSequence s(2, W, H, 0, 0);
    PhaseImages ph(W, H);
    Frame8 own{};  // a phase image of its own block, which the copy may reallocate
    allocImg3_8u(&own, W - (which == 2 ? 1 : 0), H);
    if (which == 0) s.records[4].height = H - 1;
    if (which == 1) s.records[1].data[1] = nullptr;
    if (which == 3) s.records[3].step = W - 1;  // rows shorter than the width
    const auto before = s.bytes();
    Params p;
    p.lumaGain = 3;
    EXPECT_EQ(sr_2X_NFrameYCbCr(s.records.data(), 2, &ph.img[0], &ph.img[1], &own, &ph.img[3], p.strength, p.lumaGain,
                                p.prior, p.chromaWeight, p.slots, p.balance, 0),
              0)
        << which;
    EXPECT_EQ(s.bytes(), before) << which;
    // own is put back into the set after the call, since the kernel may have reallocated it, so
    // the comparison reads what was written.
    ph.img[2] = own;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes(ph.img[k]), bytes(s.records[2])) << which << " phase " << k;
    releaseImg3(&own);
  }
  // A null parameter array is refused the same way.
  FrameSequence s(1, W, H, 0, 0);
  PhaseImages ph(W, H);
  const Params p;
  // Only the temporal sigma array is null here.
  EXPECT_EQ(sr_2X_NFrameYCbCrW(s.records.data(), 1, &ph.img[0], &ph.img[1], &ph.img[2], &ph.img[3], p.strength,
                               p.lumaGain, p.prior, p.chromaWeight, p.slots, p.balance, p.spatialSigma, nullptr, 0),
            0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes(ph.img[k]), bytes(s.records[1])) << k;
}

TEST(SrNFrame, NothingIsWrittenWithoutACentre) {
  const int W = 60, H = 50;
  FrameSequence s(2, W, H, 0, 0);
  const auto before = s.bytes();
  // untouched is built like ph but never passed, so it shows what a fresh phase image holds.
  PhaseImages ph(W, H), untouched(W, H);
  const Params p;
  EXPECT_EQ(run(s.records, -1, ph, p), 0);
  EXPECT_EQ(sr_2X_NFrameYCbCr(nullptr, 2, &ph.img[0], &ph.img[1], &ph.img[2], &ph.img[3], p.strength, p.lumaGain,
                              p.prior, p.chromaWeight, p.slots, p.balance, 0),
            0);
  EXPECT_EQ(sr_2X_NFrameYCbCr(s.records.data(), 2, &ph.img[0], &ph.img[1], &ph.img[2], nullptr, p.strength, p.lumaGain,
                              p.prior, p.chromaWeight, p.slots, p.balance, 0),
            0);
  // The centre's luma plane is missing.
  s.records[2].data[0] = nullptr;
  EXPECT_EQ(run(s.records, 2, ph, p), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes(ph.img[k]), bytes(untouched.img[k])) << k;
  EXPECT_EQ(s.bytes(), before);
}

TEST(SrNFrame, EveryStrengthBelowTheThresholdGivesTheCentreAndItsPhaseFilters) {
  const int W = 60, H = 50;
  FrameSequence s(3, W, H, 1, 0);
  const auto before = s.bytes();
  Params p;
  // Both 0.5 and NaN fail s >= 0.51, so no phase blends, no candidate is logged and the frames
  // stay unsharpened. Phase 0 is then the raw centre and the others are its phase filters.
  std::fill(p.strength, p.strength + 4, 0.5f);
  p.strength[1] = std::nanf("");
  p.lumaGain = 4;
  PhaseImages ph(W, H);
  CandidateRecorder log;
  EXPECT_EQ(run(s.records, 3, ph, p, &log), 1);
  EXPECT_TRUE(log.candidates().empty());
  EXPECT_EQ(s.bytes(), before);
  PhaseImages want = PhaseImages::filtersOf(s.records[3]);
  EXPECT_EQ(bytes(ph.img[0]), bytes(s.records[3]));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(bytes(ph.img[k]), bytes(want.img[k])) << k;
}

TEST(SrNFrame, AnUnblendedPhaseZeroIsTheSharpenedCentre) {
  const int W = 60, H = 50;
  FrameSequence s(2, W, H, 0, 2);
  Params p;
  // 0.50999 is just below the 0.51 threshold, while the other phases keep strength 3 and blend.
  p.strength[0] = 0.50999f;
  p.lumaGain = 2;
  PhaseImages ph(W, H);
  CandidateRecorder log;
  EXPECT_EQ(run(s.records, 2, ph, p, &log), 1);
  EXPECT_EQ(bytes(ph.img[0]), bytes(s.records[2]));  // the frames are sharpened now
  FrameSequence plain(2, W, H, 0, 2);
  EXPECT_NE(bytes(s.records[2]), bytes(plain.records[2]));
  // Phases (1, 0), (0, 1) and (1, 1) only, motion (0, 2) picking search set 1.
  EXPECT_EQ(log.candidates().size(), 15u + 15 + 18 + (30 + 16) + (30 + 16) + (36 + 16));
}

TEST(SrNFrame, AFlatFieldStaysFlat) {
  const int W = 64, H = 56;
  const int value[3] = {90, 140, 30};
  for (bool weighted : {false, true}) {
    FrameSequence s(3, W, H, value);
    Params p;
    p.weighted = weighted;
    p.lumaGain = 3;
    // Every strength passes 0.51; balance 0.02 drops the temporal pairs and 0.9 keeps both kinds.
    // The outer 3 pixels are not checked.
    const float strength[4] = {2, 40, 0.9f, 250}, balance[4] = {0.3f, 0.9f, 0.5f, 0.02f};
    std::copy(strength, strength + 4, p.strength);
    std::copy(balance, balance + 4, p.balance);
    PhaseImages ph(W, H);
    ASSERT_EQ(run(s.records, 3, ph, p), 1);
    for (int k = 0; k < 4; ++k)
      for (int q = 0; q < 3; ++q)
        for (int y = 3; y < H - 3; ++y)
          for (int x = 3; x < W - 3; ++x)
            ASSERT_EQ(ph.img[k].row(q, y)[x], value[q]) << weighted << " " << k << " " << q << " " << x << "," << y;
  }
}

TEST(SrNFrame, OutputsDoNotDependOnWhatNewBlocksHeld) {
  const int W = 64, H = 56;
  struct Variant {
    int half;
    float strength, balance;
    bool weighted;
  };
  // Spatial slots only (the temporal ones stay empty) with a large width, and the weighted maps with every kind.
  for (const Variant& var : {Variant{0, 200, 0.5f, false}, Variant{3, 30, 0.5f, true}, Variant{2, 150, 1.f, false}}) {
    std::vector<u8> out[2];
    // fill & 1 sends 0x00 to out[0] and 0xff to out[1].
    for (int fill : {0x00, 0xff}) {
      prim::hooks::fillNewBlocks(fill);
      FrameSequence s(var.half, W, H, 1, 2, 21);
      Params p;
      std::fill(p.strength, p.strength + 4, var.strength);
      std::fill(p.balance, p.balance + 4, var.balance);
      p.weighted = var.weighted;
      p.confidence = 1;
      PhaseImages ph(W, H);
      EXPECT_EQ(run(s.records, var.half, ph, p), 1);
      for (const Frame8& img : ph.img) {
        const auto b = bytes(img);
        out[fill & 1].insert(out[fill & 1].end(), b.begin(), b.end());
      }
    }
    prim::hooks::fillNewBlocks(-1);
    EXPECT_EQ(out[0], out[1]) << "half " << var.half;
  }
}

TEST(SrNFrame, ConfidenceMapsGoToPlaneTwoOfBlendedPhasesAndTheGradientToPlaneOneOfAll) {
  const int W = 64, H = 56, w = W - 2 * kM, h = H - 2 * kM;
  Params p;
  p.strength[3] = 0.3f;  // phase (1, 1) keeps its phase-filtered Cr
  PhaseImages plain(W, H), marked(W, H);
  {
    FrameSequence s(2, W, H, 1, 0, 5);
    ASSERT_EQ(run(s.records, 2, plain, p), 1);
  }
  FrameSequence s(2, W, H, 1, 0, 5);
  p.confidence = 1;
  ASSERT_EQ(run(s.records, 2, marked, p), 1);
  std::vector<u8> gradient;
  for (int k = 0; k < 4; ++k) {
    // Plane 0 is the same with and without confidence.
    EXPECT_EQ(qvtest::pixels(qvtest::planeOf(marked.img[k], 0)), qvtest::pixels(qvtest::planeOf(plain.img[k], 0)));
    std::vector<u8> g, c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Inside the work region, planes 1 and 2 are collected; outside it they must match the
        // plain run.
        const bool inR = x >= kM && x < kM + w && y >= kM && y < kM + h;
        if (inR) {
          g.push_back(marked.img[k].row(1, y)[x]);
          c.push_back(marked.img[k].row(2, y)[x]);
          continue;
        }
        ASSERT_EQ(marked.img[k].row(1, y)[x], plain.img[k].row(1, y)[x]) << k;
        ASSERT_EQ(marked.img[k].row(2, y)[x], plain.img[k].row(2, y)[x]) << k;
      }
    // G is the same in every phase, so phase 0's plane 1 is the yardstick.
    if (k == 0) gradient = g;
    EXPECT_EQ(g, gradient) << "phase " << k;
    std::vector<u8> cr;
    for (int y = 0; y < h; ++y)
      cr.insert(cr.end(), plain.img[k].row(2, kM + y) + kM, plain.img[k].row(2, kM + y) + kM + w);
    if (k == 3)
      EXPECT_EQ(c, cr) << "phase (1, 1) was not blended";
    else
      EXPECT_NE(c, cr) << "phase " << k;
  }
}

TEST(SrNFrame, BalanceZeroAndBalanceFourHundredthsAreTheSame) {
  const int W = 64, H = 56;
  std::vector<u8> out[2];
  for (int i = 0; i < 2; ++i) {
    FrameSequence s(3, W, H, -1, 1, 8);
    Params p;
    // Both balances are at most 0.05, so no temporal pair is formed. kt would differ (byteOf(128)
    // = 128 against byteOf(122.88) = 122), but no candidate uses it, so the outputs match.
    std::fill(p.balance, p.balance + 4, i == 0 ? 0.f : 0.04f);
    p.confidence = 1;
    PhaseImages ph(W, H);
    CandidateRecorder log;
    ASSERT_EQ(run(s.records, 3, ph, p, &log), 1);
    EXPECT_EQ(log.candidates().size(), 16u + 15 + 15 + 18);  // spatial candidates only
    for (const Frame8& img : ph.img) {
      const auto b = bytes(img);
      out[i].insert(out[i].end(), b.begin(), b.end());
    }
  }
  EXPECT_EQ(out[0], out[1]);
}

TEST(SrNFrame, CandidatesComeInTheirCountsOrderAndSlotRangesAndPairUpSymmetrically) {
  const int W = 70, H = 64;
  struct Case {
    int gx, gy, set;
    int temporal[4];
  };
  // A still scene picks set 0; motion (-4, 2) set 1 (the comparison with 2 is signed).
  const Case cases[] = {{0, 0, 0, {61, 66, 66, 72}}, {-4, 2, 1, {49, 54, 54, 60}}};
  for (const Case& cs : cases) {
    for (bool weighted : {false, true}) {
      FrameSequence s(4, W, H, cs.gx, cs.gy, 3);
      Params p;
      p.weighted = weighted;
      p.slots[0] = 4;
      p.slots[1] = 5;
      PhaseImages ph(W, H);
      CandidateRecorder log;
      ASSERT_EQ(run(s.records, 4, ph, p, &log), 1);
      const auto& all = log.candidates();
      // These spatial counts per phase equal the pairOffsets counts for k = 0 .. 3.
      const int spatial[4] = {16, 15, 15, 18};
      ASSERT_EQ(all.size(), static_cast<size_t>(16 + 15 + 15 + 18 + cs.temporal[0] + cs.temporal[1] + cs.temporal[2] +
                                                cs.temporal[3]));
      const SearchSet& set = srSearchTables[cs.set];
      size_t n = 0;
      for (int k = 0; k < 4; ++k) {
        const int px = k & 1, py = k >> 1;
        for (int j = 0; j < spatial[k]; ++j, ++n) {
          const LoggedCandidate& c = all[n];
          ASSERT_EQ(c.formers.size(), 1u);
          EXPECT_STREQ(c.formers[0], weighted ? "diffMap2G_8uP3" : "diffMap2_8uP3");
          // reads[0] is the phase image being blended; reads[1] and reads[2] are the pair.
          EXPECT_EQ(c.reads[0].image, ph.img[k].data[0]);
          EXPECT_EQ(frameIndex(c.reads[1], s.records.data(), 9), 4);
          EXPECT_EQ(c.reads[1].x - kM, pairOffsets[k].ox[j]);
          EXPECT_EQ(c.reads[1].y - kM, pairOffsets[k].oy[j]);
          EXPECT_EQ(c.reads[1].x + c.reads[2].x, 2 * kM + px);
          EXPECT_EQ(c.reads[1].y + c.reads[2].y, 2 * kM + py);
          // The spatial slots span 0 .. u-1 with u = 4; the temporal ones below span u .. u+v-1 =
          // 4 .. 8.
          EXPECT_EQ(c.lo, 0);
          EXPECT_EQ(c.hi, 3);
        }
        const SearchRows &xs = px ? set.odd : set.even, &ys = py ? set.odd : set.even;
        int count = 0;
        for (int pos = 1; pos <= 4; ++pos)
          for (int i = 0; i < xs.counts[pos - 1]; ++i)
            for (int j = 0; j < ys.counts[pos - 1]; ++j, ++n, ++count) {
              const LoggedCandidate& c = all[n];
              ASSERT_EQ(c.formers.size(), 1u);
              EXPECT_STREQ(c.formers[0], weighted ? "diffMap3G_8uP3" : "diffMap3_8uP3");
              EXPECT_EQ(frameIndex(c.reads[1], s.records.data(), 9), 4 - pos);
              EXPECT_EQ(frameIndex(c.reads[2], s.records.data(), 9), 4 + pos);
              EXPECT_EQ(c.reads[1].x - kM, xs.offsets[pos - 1][i] - pos * cs.gx);
              EXPECT_EQ(c.reads[1].y - kM, ys.offsets[pos - 1][j] - pos * cs.gy);
              EXPECT_EQ(c.reads[1].x + c.reads[2].x, 2 * kM + px);
              EXPECT_EQ(c.reads[1].y + c.reads[2].y, 2 * kM + py);
              EXPECT_EQ(c.lo, 4);
              EXPECT_EQ(c.hi, 8);
            }
        EXPECT_EQ(count, cs.temporal[k]);
      }
    }
  }
}

TEST(SrNFrame, GainsSaturateInsteadOfWrapping) {
  struct Case {
    float chromaWeight, balance;
    int chroma, spatial, temporal;
  };
  // A chroma weight of 4 or just below gives the strongest chroma term, 255, not 0 or 255 - 256.
  const Case cases[] = {{4.f, 0.5f, 255, 64, 64}, {3.99f, 0.501f, 255, 64, 64}, {0.5f, 0.75f, 32, 96, 64},
                        {0.f, 0.25f, 0, 64, 96},  {-2.f, 0.9f, 0, 115, 64},     {std::nanf(""), 0.06f, 0, 64, 120}};
  for (const Case& cs : cases) {
    FrameSequence s(1, 60, 50, 1, 0);
    Params p;
    std::fill(p.chromaWeight, p.chromaWeight + 4, cs.chromaWeight);
    std::fill(p.balance, p.balance + 4, cs.balance);
    PhaseImages ph(60, 50);
    CandidateRecorder log;
    ASSERT_EQ(run(s.records, 1, ph, p, &log), 1);
    bool sawSpatial = false, sawTemporal = false;
    for (const LoggedCandidate& c : log.candidates()) {
      ASSERT_EQ(c.gains.size(), 2u);
      EXPECT_EQ(c.gains[0], cs.chroma) << cs.chromaWeight;
      // The maps are unweighted, so the spatial former is diffMap2_8uP3 and every other former is
      // temporal.
      const bool spatialMap = std::string(c.formers[0]) == "diffMap2_8uP3";
      (spatialMap ? sawSpatial : sawTemporal) = true;
      EXPECT_EQ(c.gains[1], spatialMap ? cs.spatial : cs.temporal) << cs.balance;
    }
    EXPECT_EQ(sawSpatial, static_cast<double>(cs.balance) < 0.95) << cs.balance;
    EXPECT_EQ(sawTemporal, static_cast<double>(cs.balance) > 0.05) << cs.balance;
  }
}

// Every allocation of a run failing in turn: MemoryException, with everything built so far released, until the
// run needs no more blocks than were allowed and succeeds.
TEST(SrNFrame, AFailedAllocationThrowsMemoryException) {
  for (bool weighted : {false, true}) {
    Params p;
    p.weighted = weighted;
    p.confidence = 1;
    const int throws = qvtest::failEachAllocationInTurn([&](auto arm) {
      FrameSequence s(1, 50, 48, 1, 1, 7);
      PhaseImages ph(50, 48);
      // arm comes after the frames and phase images are built, so the failures counted fall on the
      // kernel's own allocations.
      arm();
      EXPECT_EQ(run(s.records, 1, ph, p), 1);
    });
    EXPECT_GT(throws, 5) << weighted;
  }
}

// ---- The masked block copy.

TEST(MaskedBlockCopy, ReplacesThePixelsWhoseLumaLeavesTheBand) {
  qvtest::Rng rng(4112);
  for (int trial = 0; trial < 20; ++trial) {
    // The w by h block at (x, y) fits in src and dst, since x + w <= 4 + w < w + 6 and y + h <= 3
    // + h < h + 5.
    const int w = rng.uniformInt(1, 13), h = rng.uniformInt(1, 6), x = rng.uniformInt(0, 4), y = rng.uniformInt(0, 3);
    qvtest::TestFrame<u8> src(w + 6, h + 5), dst(w + 6, h + 5), lower(w, h), upper(w, h);
    qvtest::TestPlane<u8> mask(w, h);
    src.random(0, 256, trial * 5 + 1);
    dst.random(0, 256, trial * 5 + 2);
    lower.random(0, 140, trial * 5 + 3);
    upper.random(100, 256, trial * 5 + 4);
    // The fallback's luma may lie below lower after the first copy: the second test then copies it again.
    const auto s = src.ref(), l = lower.ref(), u = upper.ref();
    auto d = dst.ref();
    ref::Plane wantMask(w, h);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        auto take = [&] {
          for (int q = 0; q < 3; ++q) d[q].at(x + i, y + j) = s[q].at(x + i, y + j);
        };
        // A pixel whose luma is above upper is taken from src. The mask then tests the possibly
        // replaced luma against lower and takes src again when it lies below.
        if (d[0].at(x + i, y + j) > u[0].at(i, j)) take();
        wantMask.at(i, j) = d[0].at(x + i, y + j) < l[0].at(i, j) ? 255 : 0;
        if (wantMask.at(i, j) != 0) take();
      }
    EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, x, y, &lower.view, &upper.view, &mask.view), prim::kOk);
    const auto got = dst.ref();
    for (int q = 0; q < 3; ++q) EXPECT_EQ(got[q].v, d[q].v) << trial << " plane " << q;
    // The mask holds 255 where the second copy happened and 0 elsewhere.
    EXPECT_EQ(mask.ref().v, wantMask.v) << trial;
    EXPECT_TRUE(dst.marginIntact() && mask.marginIntact());
  }
}

TEST(MaskedBlockCopy, ABlockOutsideItsImagesOrAMissingRecordWritesNothing) {
  qvtest::TestFrame<u8> src(10, 8), dst(10, 8), lower(4, 3), upper(4, 3), small(3, 3);
  qvtest::TestPlane<u8> mask(4, 3), shortMask(4, 2);
  dst.random(0, 256, 1);
  upper.random(0, 10, 2);  // every destination pixel above it: a write would show
  const auto before = dst.ref();
  // x = 7 with block width 4 ends at 11, past width 10; y = 6 with height 3 ends at 9, past height
  // 8.
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 7, 0, &lower.view, &upper.view, &mask.view), prim::kSizeErr);
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 0, 6, &lower.view, &upper.view, &mask.view), prim::kSizeErr);
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, -1, 0, &lower.view, &upper.view, &mask.view), prim::kSizeErr);
  // An upper of 3 by 3 is smaller than the 4 by 3 block, and a mask of height 2 is shorter than
  // it.
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 0, 0, &lower.view, &small.view, &mask.view), prim::kSizeErr);
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 0, 0, &lower.view, &upper.view, &shortMask.view),
            prim::kSizeErr);
  // A missing image or a missing plane gives kNullPtr rather than kSizeErr.
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 0, 0, &lower.view, nullptr, &mask.view), prim::kNullPtr);
  Frame8 noPlane = src.view;
  noPlane.data[1] = nullptr;
  EXPECT_EQ(maskedBlockCopy_8uC3(&noPlane, &dst.view, 0, 0, &lower.view, &upper.view, &mask.view), prim::kNullPtr);
  Frame8 empty = lower.view;
  empty.width = 0;
  // A zero-width bound image is refused as a size error.
  EXPECT_EQ(maskedBlockCopy_8uC3(&src.view, &dst.view, 0, 0, &empty, &upper.view, &mask.view), prim::kSizeErr);
  const auto after = dst.ref();
  for (int q = 0; q < 3; ++q) EXPECT_EQ(after[q].v, before[q].v);
}

}  // namespace

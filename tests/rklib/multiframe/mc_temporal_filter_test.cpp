/*
 * Checks sr_filtMC_NFrameYCbCr and sr_filtMCW_NFrameYCbCr against refFilter, a reference built
 * from the library's motion search, unsharp mask and accumulator and from pairMap. A
 * CandidateRecorder passed to the filter logs each candidate it forms, and the tests check their
 * number, order, read positions, gains and slot ranges. Other tests cover rejection at the limits,
 * missing arguments, the strength threshold, the balance switch, the confidence plane and
 * independence from fresh memory. On success the filter returns 1 and sharpens the input frames in
 * place; on rejection it returns 0.
 */
#include "rklib/src/multiframe/mc_temporal_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/mc_accumulator.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"

using namespace rklib;

namespace {

using qvtest::MovingScene;
using qvtest::TestFrame;
using qvtest::TestPlane;
namespace ref = qvtest::ref;
using u8 = unsigned char;
constexpr ref::Depth k8 = ref::Depth::k8;

// Defaults shared by the tests: slots gives the spatial (u) and temporal (v) slot counts, range
// the motion search range in x and y, and sigmas are passed only to the W form.
struct Params {
  float strength = 8.f, lumaGain = 1.5f, prior = 0.5f, chroma = 1.f;
  int slots[2] = {3, 4};
  float balance = 0.5f;
  float sigmas[2] = {1.2f, 1.5f};
  int range[2] = {2, 2};
  int confidence = 0;
  bool weighted = false;  // the W member
};

// Routes to the plain or W form and passes a recorder as the last argument.
template <class Log>
int filter(std::vector<PIMG3<u8>>& frames, int half, PIMG3<u8>* dst, const Params& p, Log& log) {
  if (p.weighted)
    return sr_filtMCW_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots,
                                  p.balance, p.sigmas, p.range, p.confidence, log);
  return sr_filtMC_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots, p.balance,
                               p.range, p.confidence, log);
}
int filter(std::vector<PIMG3<u8>>& frames, int half, PIMG3<u8>* dst, const Params& p) {
  if (p.weighted)
    return sr_filtMCW_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots,
                                  p.balance, p.sigmas, p.range, p.confidence);
  return sr_filtMC_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots, p.balance,
                               p.range, p.confidence);
}

void expectFrame(const PIMG3<u8>& got, const ref::Frame& want, const std::string& what) {
  const auto g = ref::fromRecord(got);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g[k].v, want[k].v) << what << " plane " << k;
}

// Writes a reference frame into a record sample by sample, cast to 8 bits.
template <class Rec>
void fillFrom(const Rec& rec, const ref::Frame& f) {
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < rec.height; ++y)
      for (int x = 0; x < rec.width; ++x) rec.row(k, y)[x] = static_cast<u8>(f[k].at(x, y));
}
void fillFrom(const PIMG<u8>& rec, const ref::Plane& p) {
  for (int y = 0; y < rec.height; ++y)
    for (int x = 0; x < rec.width; ++x) rec.row(y)[x] = static_cast<u8>(p.at(x, y));
}

// The spatial pairs and the temporal search rows as the filter is defined with them.
constexpr int kPairs[16][2] = {{0, -1}, {1, -3}, {1, -2}, {1, -1}, {1, 0},  {1, 1},  {1, 2}, {1, 3},
                               {2, -3}, {2, -1}, {2, 1},  {2, 3},  {3, -2}, {3, -1}, {3, 1}, {3, 2}};
// Radius of the temporal search at distance pos (1..4) for search set 0..2. A radius of -1 forms
// no candidate at that distance; set 0 at pos 1 gives 7×7 = 49 offsets.
int searchRadius(int set, int pos) {
  const int radii[3][4] = {{3, 2, 2, 1}, {3, 2, 1, 1}, {3, 2, 1, -1}};
  return radii[set][pos - 1];
}

// ---- A reference composed from the steps the filter is defined by: the motion search, the unsharp mask and
// the accumulator of the library (each tested on its own), the pair maps from their step-by-step reference.
ref::Frame refFilter(const std::vector<PIMG3<u8>>& input, int half, const Params& p, int* setOut = nullptr) {
  // The work region is W - 2·half·rx - 16 wide, starting at half·rx + 8. For half 2, W 40 and rx 2
  // that is 16 samples from x = 12.
  const int W = input[half].width, H = input[half].height, rx = p.range[0], ry = p.range[1];
  const int w = W - 2 * half * rx - 16, h = H - 2 * half * ry - 16, x0 = half * rx + 8, y0 = half * ry + 8;
  const int u = p.slots[0], v = p.slots[1];
  // The reference works on copies, so the caller's frames are not sharpened by it.
  std::vector<std::unique_ptr<TestFrame<u8>>> copies;
  std::vector<PIMG3<u8>> recs;
  for (const auto& f : input) {
    copies.push_back(std::make_unique<TestFrame<u8>>(W, H));
    fillFrom(copies.back()->view, ref::fromRecord(f));
    recs.push_back(copies.back()->view);
  }
  // Compared in double: temporal pairs need balance > 0.05 and spatial pairs < 0.95. NaN fails
  // both.
  const bool temporal = static_cast<double>(p.balance) > 0.05, spatial = static_cast<double>(p.balance) < 0.95;
  int gx = 0, gy = 0;
  const ImgSize region = makeSize(w, h);
  // The global motion is searched on the unsharpened copies and only with temporal pairs and half
  // >= 1; otherwise (gx, gy) stays (0, 0).
  if (temporal && half >= 1) searchMotionSeq_8uP3(recs.data(), half, x0, y0, &region, rx, ry, &gx, &gy);
  UnsharpMask mask;
  const float gains[3] = {p.lumaGain, 1.f, 1.f};
  // Only luma gets lumaGain; the chroma planes pass with gain 1.
  for (auto& r : recs) mask.apply_8uP3(&r, gains, 0);
  std::vector<ref::Frame> F;
  for (const auto& r : recs) F.push_back(ref::fromRecord(r));
  TestFrame<u8> dst(W, H);
  // The target starts as the sharpened centre, so outside the work region the result is that
  // centre.
  fillFrom(dst.view, F[half]);
  const ref::Frame R = F[half];
  // kc = trunc(chroma·64) clamped to 0..255: chroma 4 gives 256, clamped to 255.
  const int kc = std::clamp(static_cast<int>(std::trunc(p.chroma * 64.f)), 0, 255);
  // The side the balance leans to gets trunc(balance·128) or trunc((1 - balance)·128), and the
  // other side 64. For balance 0.25: ks 64, kt trunc(96) = 96; for 0.5 both are 64.
  const int ks = p.balance > 0.5f ? std::clamp(static_cast<int>(std::trunc(p.balance * 128.f)), 0, 255) : 64;
  const int kt = p.balance <= 0.5f ? std::clamp(static_cast<int>(std::trunc((1.f - p.balance) * 128.f)), 0, 255) : 64;
  // u spatial slots first, then v temporal slots, with payload slots on and a confidence map only
  // when asked for.
  McAccumulator acc(w, h, x0, y0, u + v, true, p.confidence != 0);
  TestPlane<u8> cost(w, h), payload(w, h);
  TestFrame<u8> value(w, h);
  // Each pair map gives a cost, a payload (work1) and a value, inserted into slots lo..hi.
  const auto insert = [&](const ref::PairOut& out, int lo, int hi) {
    fillFrom(cost.view, out.cost);
    fillFrom(payload.view, out.work1);
    fillFrom(value.view, out.value);
    acc.insert(&cost.view, &value.view, &payload.view, lo, hi);
  };
  if (spatial)
    for (const auto& pr : kPairs)
      insert(ref::pairMap(R, F[half], F[half], kc, ks, p.weighted ? p.sigmas[0] : -1.f, x0, y0, x0 + pr[0], y0 + pr[1],
                          x0 - pr[0], y0 - pr[1], w, h, k8),
             0, u - 1);
  // Set 0 without global motion, set 1 when both components are at most 1 (negatives included, so
  // (-3, 0) gives 1), otherwise set 2.
  const int set = gx == 0 && gy == 0 ? 0 : (gx <= 1 && gy <= 1 ? 1 : 2);
  if (setOut != nullptr) *setOut = set;
  if (temporal)
    for (int pos = 1; pos <= half; ++pos) {
      const int r = searchRadius(set, pos);
      for (int oy = -r; oy <= r; ++oy)
        for (int ox = -r; ox <= r; ++ox)
          insert(ref::pairMap(R, F[half - pos], F[half + pos], kc, kt, p.weighted ? p.sigmas[1] : -1.f, x0, y0,
                              x0 + ox - pos * gx, y0 + oy - pos * gy, x0 - ox + pos * gx, y0 - oy + pos * gy, w, h, k8),
                 u, u + v - 1);
    }
  // No base, and all slots are blended.
  acc.finish(p.strength, p.prior, &dst.view, nullptr, 0, 9999);
  ref::Frame out = dst.ref();
  // With confidence on, the map replaces plane 2 inside the work region.
  if (p.confidence != 0) {
    const ref::Plane c = ref::fromRecord(*acc.confidenceMap());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out[2].at(x0 + x, y0 + y) = c.at(x, y);
  }
  return out;
}

// ---- Tests.

TEST(McTemporalFilter, MatchesTheComposedReference) {
  struct Case {
    // Each case gives half, the frame size and the per-frame scene motion (mx, my).
    int half, W, H, mx, my;
    Params p;
  };
  std::vector<Case> cases;
  {
    Case c{2, 40, 36, 1, -1, {}};
    cases.push_back(c);
    c = {1, 34, 30, 0, 0, {}};
    c.p.balance = 0.75f;
    c.p.chroma = 4.f;
    c.p.confidence = 1;
    cases.push_back(c);
    c = {3, 44, 40, 2, 0, {}};
    c.p.balance = 0.2f;
    c.p.weighted = true;
    c.p.range[0] = 3;
    c.p.range[1] = 1;
    c.p.slots[0] = 1;
    c.p.slots[1] = 11;
    cases.push_back(c);
    c = {1, 30, 30, -1, 1, {}};
    c.p.weighted = true;
    c.p.sigmas[0] = 0.5f;
    c.p.chroma = 0.1f;
    c.p.prior = 0.f;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    MovingScene<u8> scene(2 * c.half + 1, c.W, c.H, c.mx, c.my, 111 + c.W, 1, 3);
    const ref::Frame want = refFilter(scene.records, c.half, c.p);
    ScopedImg<PIMG3<u8>> dst;
    // A return of 1 means the frame was filtered.
    ASSERT_EQ(filter(scene.records, c.half, dst.get(), c.p), 1);
    expectFrame(*dst, want, "half " + std::to_string(c.half) + (c.p.weighted ? " W" : ""));
    EXPECT_TRUE(scene.marginsIntact());
  }
}

TEST(McTemporalFilter, RejectsAtItsLimitsWithTheUnsharpenedCentreAndUntouchedFrames) {
  struct Case {
    int half, W, H, rx, ry, u, v, smallFrame, result;
  };
  // The work region is W - 2 half rx - 16 wide: 2 half rx + 17 is one sample short.
  const Case cases[] = {
      {2, 33, 30, 4, 1, 3, 4, -1, 0},  {2, 34, 30, 4, 1, 3, 4, -1, 1},  {2, 30, 33, 1, 4, 3, 4, -1, 0},
      {2, 30, 34, 1, 4, 3, 4, -1, 1},  {0, 17, 30, 9, 9, 3, 4, -1, 0},  {0, 18, 18, 9, 9, 3, 4, -1, 1},
      {1, 30, 30, 2, 2, 0, 4, -1, 0},  {1, 30, 30, 2, 2, 3, 0, -1, 0},  {1, 30, 30, 2, 2, 6, 7, -1, 0},
      {1, 30, 30, 2, 2, 6, 6, -1, 1},  {5, 60, 60, 1, 1, 3, 4, -1, 0},  {4, 60, 60, 1, 1, 3, 4, -1, 1},
      {1, 30, 30, -1, 2, 3, 4, -1, 0}, {0, 30, 30, 2, -1, 3, 4, -1, 0}, {1, 30, 30, 2, 2, 3, 4, 2, 0}};
  for (const Case& c : cases) {
    const std::string what = "half " + std::to_string(c.half) + " " + std::to_string(c.W) + "x" + std::to_string(c.H) +
                             " range " + std::to_string(c.rx) + "," + std::to_string(c.ry) + " slots " +
                             std::to_string(c.u) + "+" + std::to_string(c.v) + " small " + std::to_string(c.smallFrame);
    MovingScene<u8> scene(2 * c.half + 1, c.W, c.H, 0, 0, 5, 1, 4);
    TestFrame<u8> small(c.W, c.H - 1);
    // Frame 2 is replaced by one a row shorter than the rest.
    if (c.smallFrame >= 0) scene.records[c.smallFrame] = small.view;
    const auto before = scene.refs();
    Params p;
    p.lumaGain = 3.f;
    p.range[0] = c.rx;
    p.range[1] = c.ry;
    p.slots[0] = c.u;
    p.slots[1] = c.v;
    for (const bool weighted : {false, true}) {
      p.weighted = weighted;
      ScopedImg<PIMG3<u8>> dst;
      EXPECT_EQ(filter(scene.records, c.half, dst.get(), p), c.result) << what;
      if (c.result == 1) break;  // the frames are sharpened now
      // On refusal dst holds the unsharpened centre, and every frame of full size is unchanged.
      expectFrame(*dst, before[c.half], what + " dst");
      for (int e = 0; e <= 2 * c.half; ++e)
        if (e != c.smallFrame) expectFrame(scene.records[e], before[e], what + " frame " + std::to_string(e));
    }
  }
}

TEST(McTemporalFilter, MissingArgumentsAreRefusedAndANegativeHalfWritesNothing) {
  MovingScene<u8> scene(3, 30, 30, 0, 0, 6, 1, 4);
  const auto before = scene.refs();
  Params p;
  TestFrame<u8> dst(30, 30, 9);
  const auto marker = dst.ref();
  // A negative half, null frames or a null dst return 0 and leave dst as it was.
  EXPECT_EQ(filter(scene.records, -1, &dst.view, p), 0);
  EXPECT_EQ(sr_filtMC_NFrameYCbCr(nullptr, 1, &dst.view, 8.f, 1.5f, 0.5f, 1.f, p.slots, 0.5f, p.range, 0), 0);
  EXPECT_EQ(sr_filtMC_NFrameYCbCr(scene.records.data(), 1, nullptr, 8.f, 1.5f, 0.5f, 1.f, p.slots, 0.5f, p.range, 0),
            0);
  expectFrame(dst.view, marker, "dst");
  // Slot counts, range or sigmas missing: the centre is copied.
  EXPECT_EQ(sr_filtMC_NFrameYCbCr(scene.records.data(), 1, &dst.view, 8.f, 1.5f, 0.5f, 1.f, nullptr, 0.5f, p.range, 0),
            0);
  expectFrame(dst.view, before[1], "dst");
  EXPECT_EQ(sr_filtMC_NFrameYCbCr(scene.records.data(), 1, &dst.view, 8.f, 1.5f, 0.5f, 1.f, p.slots, 0.5f, nullptr, 0),
            0);
  EXPECT_EQ(sr_filtMCW_NFrameYCbCr(scene.records.data(), 1, &dst.view, 8.f, 1.5f, 0.5f, 1.f, p.slots, 0.5f, nullptr,
                                   p.range, 0),
            0);
  for (int e = 0; e < 3; ++e) expectFrame(scene.records[e], before[e], "frame");
}

TEST(McTemporalFilter, StrengthBelowTheThresholdOrNaNCopiesTheUnsharpenedCentre) {
  // 0.5, the float just below 0.50001, NaN and 0.50001: only the last is filtered. The others
  // return 1 with the unsharpened centre copied and the frames unsharpened.
  for (const float s : {0.5f, std::nextafter(0.50001f, 0.f), std::numeric_limits<float>::quiet_NaN(), 0.50001f}) {
    MovingScene<u8> scene(3, 30, 30, 1, 0, 7, 1, 4);
    const auto before = scene.refs();
    Params p;
    p.strength = s;
    p.lumaGain = 2.f;
    ScopedImg<PIMG3<u8>> dst;
    EXPECT_EQ(filter(scene.records, 1, dst.get(), p), 1);
    const bool filtered = s == 0.50001f;
    // Filtering sharpens the inputs in place, so frame 0's luma changes exactly when filtering
    // ran.
    EXPECT_EQ(ref::fromRecord(scene.records[0])[0].v != before[0][0].v, filtered) << s;  // sharpened
    if (!filtered) expectFrame(*dst, before[1], "copy");
  }
}

TEST(McTemporalFilter, SixteenSpatialAndOneHundredEightTemporalCandidatesInTheirOrder) {
  MovingScene<u8> scene(9, 60, 60, 0, 0, 8, 1, 2);
  Params p;
  p.range[0] = p.range[1] = 4;
  p.chroma = 4.f;     // saturates at 255: wrapping to 0 would drop the chroma term at the largest weight
  p.balance = 0.25f;  // spatial 64, temporal trunc(0.75 x 128) = 96
  CandidateRecorder log;
  ScopedImg<PIMG3<u8>> dst;
  ASSERT_EQ(filter(scene.records, 4, dst.get(), p, log), 1);
  const auto& c = log.candidates();
  ASSERT_EQ(c.size(), 16u + 108u);
  // x0 = half·rx + 8 = 24, and the same for y.
  const int x0 = 4 * 4 + 8, y0 = x0;
  for (int j = 0; j < 16; ++j) {
    const LoggedCandidate& s = c[j];
    ASSERT_EQ(s.formers.size(), 1u);
    EXPECT_EQ(std::string(s.formers[0]), "diffMap2_8uP3");
    // The reference read of each spatial pair comes from dst's plane 0 at the region origin.
    EXPECT_EQ(s.reads[0].image, dst->data[0]);
    EXPECT_EQ(s.reads[0].x, x0);
    EXPECT_EQ(s.reads[0].y, y0);
    EXPECT_EQ(frameIndex(s.reads[1], scene.records.data(), 9), 4);
    EXPECT_EQ(frameIndex(s.reads[2], scene.records.data(), 9), 4);
    EXPECT_EQ(s.reads[1].x - x0, kPairs[j][0]);
    EXPECT_EQ(s.reads[1].y - y0, kPairs[j][1]);
    EXPECT_EQ(s.reads[1].x + s.reads[2].x, 2 * x0);
    EXPECT_EQ(s.reads[1].y + s.reads[2].y, 2 * y0);
    // Chroma 4 saturates to 255, and the spatial gain is 64.
    EXPECT_EQ(s.gains, (std::vector<int>{255, 64}));
    EXPECT_EQ(s.lo, 0);
    EXPECT_EQ(s.hi, 2);
  }
  std::size_t n = 16;
  for (int pos = 1; pos <= 4; ++pos) {
    const int r = searchRadius(0, pos);
    for (int oy = -r; oy <= r; ++oy)
      for (int ox = -r; ox <= r; ++ox, ++n) {
        const LoggedCandidate& t = c[n];
        EXPECT_EQ(std::string(t.formers[0]), "diffMap3_8uP3");
        EXPECT_EQ(frameIndex(t.reads[1], scene.records.data(), 9), 4 - pos);
        EXPECT_EQ(frameIndex(t.reads[2], scene.records.data(), 9), 4 + pos);
        EXPECT_EQ(t.reads[1].x - x0, ox);  // still scene: (gx, gy) = (0, 0)
        EXPECT_EQ(t.reads[1].y - y0, oy);
        EXPECT_EQ(t.reads[1].x + t.reads[2].x, 2 * x0);
        EXPECT_EQ(t.reads[1].y + t.reads[2].y, 2 * y0);
        EXPECT_EQ(t.gains, (std::vector<int>{255, 96}));
        // With slots {3, 4}, spatial candidates go to 0..2 and temporal ones to 3..6.
        EXPECT_EQ(t.lo, 3);
        EXPECT_EQ(t.hi, 6);
      }
  }
  // No candidate is left half formed after the call.
  EXPECT_TRUE(log.pending().formers.empty());
}

TEST(McTemporalFilter, TheGlobalMotionChoosesTheSearchSetAndShiftsEveryTemporalPair) {
  struct Case {
    int mx, my, set;
    std::size_t temporal;
  };
  // Candidate counts follow searchRadius: set 0 radii 3, 2, 2, 1 give 49 + 25 + 25 + 9 = 108, and
  // set 2 forms none at distance 4.
  const Case cases[] = {{0, 0, 0, 49 + 25 + 25 + 9}, {1, -1, 1, 49 + 25 + 9 + 9}, {2, 0, 2, 49 + 25 + 9}};
  for (const Case& c : cases) {
    MovingScene<u8> scene(9, 64, 64, c.mx, c.my, 9, 1, 0, 12);
    Params p;
    p.range[0] = p.range[1] = 3;
    // Balance 0.96 is at least 0.95, so only temporal pairs are formed.
    p.balance = 0.96f;  // temporal candidates only
    int set = -1;
    const ref::Frame want = refFilter(scene.records, 4, p, &set);
    EXPECT_EQ(set, c.set);
    CandidateRecorder log;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, 4, dst.get(), p, log), 1);
    expectFrame(*dst, want, "motion " + std::to_string(c.mx) + "," + std::to_string(c.my));
    ASSERT_EQ(log.candidates().size(), c.temporal);
    const int x0 = 4 * 3 + 8;
    for (const LoggedCandidate& t : log.candidates()) {
      const int pos = 4 - frameIndex(t.reads[1], scene.records.data(), 9);
      EXPECT_EQ(t.reads[1].x + t.reads[2].x, 2 * x0);
      EXPECT_EQ(t.reads[1].y + t.reads[2].y, 2 * x0);
      // Every temporal read lies within the set's radius of the position shifted back by pos times
      // the scene motion.
      EXPECT_LE(std::abs(t.reads[1].x - x0 + pos * c.mx), searchRadius(c.set, pos));
      EXPECT_LE(std::abs(t.reads[1].y - x0 + pos * c.my), searchRadius(c.set, pos));
    }
  }
  EXPECT_EQ(mcSearchSetFor(0, 0), 0);
  EXPECT_EQ(mcSearchSetFor(1, -1), 1);
  EXPECT_EQ(mcSearchSetFor(-3, 0), 1);
  EXPECT_EQ(mcSearchSetFor(-4, -4), 1);
  EXPECT_EQ(mcSearchSetFor(2, 0), 2);
  EXPECT_EQ(mcSearchSetFor(0, 2), 2);
}

TEST(McTemporalFilter, BalanceSwitchesTheKindsAndSetsTheirGains) {
  struct Case {
    float balance;
    std::size_t spatial, temporal;
    int ks, kt;
  };
  // The single-precision values nearest 0.05 and 0.95 lie above 0.05 and below 0.95: both kinds are formed.
  const Case cases[] = {{0.f, 16, 0, 64, 0},     {0.05f, 16, 49, 64, 121},
                        {0.25f, 16, 49, 64, 96}, {0.5f, 16, 49, 64, 64},
                        {0.75f, 16, 49, 96, 64}, {0.95f, 16, 49, 121, 64},
                        {1.f, 0, 49, 0, 64},     {3.f, 0, 49, 0, 64},
                        {-1.f, 16, 0, 64, 0},    {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0}};
  for (const Case& c : cases) {
    MovingScene<u8> scene(3, 34, 34, 0, 0, 10, 1, 3);
    Params p;
    p.balance = c.balance;
    p.chroma = 0.5f;
    CandidateRecorder log;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, 1, dst.get(), p, log), 1);
    std::size_t spatial = 0, temporal = 0;
    for (const LoggedCandidate& t : log.candidates()) {
      const bool isSpatial = std::string(t.formers[0]) == "diffMap2_8uP3";
      (isSpatial ? spatial : temporal)++;
      EXPECT_EQ(t.gains, (std::vector<int>{32, isSpatial ? c.ks : c.kt})) << c.balance;
    }
    EXPECT_EQ(spatial, c.spatial) << c.balance;
    EXPECT_EQ(temporal, c.temporal) << c.balance;
  }
}

// 0.04 is below 0.05, so no temporal pairs are formed, and the spatial gain is 64 as for 0, so
// both frames match.
TEST(McTemporalFilter, BalanceZeroAndFourHundredthsGiveTheSameFrame) {
  ref::Frame out[2];
  for (int i = 0; i < 2; ++i) {
    MovingScene<u8> scene(5, 40, 40, 1, 1, 11, 1, 4);
    Params p;
    p.balance = i == 0 ? 0.f : 0.04f;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, 2, dst.get(), p), 1);
    out[i] = ref::fromRecord(*dst);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[0][k].v, out[1][k].v);
}

// With no spatial pairs, one temporal slot and identical frames, the output must equal the centre
// as given, in both forms.
TEST(McTemporalFilter, IdenticalFramesWithOneTemporalSlotGiveBackTheCentre) {
  for (int half = 1; half <= 4; ++half) {
    MovingScene<u8> scene(2 * half + 1, 50, 50, 0, 0, 12, 1, 0);
    const auto centre = scene.refs()[half];
    Params p;
    p.lumaGain = 1.f;
    p.balance = 1.f;
    p.slots[0] = p.slots[1] = 1;
    p.range[0] = p.range[1] = 4;
    for (const bool weighted : {false, true}) {
      p.weighted = weighted;
      ScopedImg<PIMG3<u8>> dst;
      ASSERT_EQ(filter(scene.records, half, dst.get(), p), 1);
      expectFrame(*dst, centre, "half " + std::to_string(half));
    }
  }
}

// Frames of constant planes 90, 100 and 140 must come out as those constants despite a luma gain
// of 4, with and without temporal frames.
TEST(McTemporalFilter, FlatFramesComeOutFlat) {
  for (const int half : {0, 2}) {
    MovingScene<u8> scene(2 * half + 1, 40, 40, 0, 0, 13);
    scene.flatten(90, 100, 140);
    Params p;
    p.lumaGain = 4.f;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, half, dst.get(), p), 1);
    const auto got = ref::fromRecord(*dst);
    for (int k = 0; k < 3; ++k)
      for (const int v : got[k].v) ASSERT_EQ(v, k == 0 ? 90 : k == 1 ? 100 : 140);
  }
}

TEST(McTemporalFilter, ResultsDoNotDependOnWhatFreshMemoryHeld) {
  ref::Frame out[2];
  for (int i = 0; i < 2; ++i) {
    // Fresh blocks are preset to 0x00 or 0xff during each filter call and reset afterwards.
    prim::hooks::fillNewBlocks(i == 0 ? 0x00 : 0xff);
    MovingScene<u8> scene(5, 40, 40, 1, 0, 14, 1, 4);
    Params p;
    p.confidence = 1;
    p.prior = 0.f;
    p.strength = 400.f;
    p.slots[0] = 6;
    p.slots[1] = 6;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, 2, dst.get(), p), 1);
    out[i] = ref::fromRecord(*dst);
  }
  prim::hooks::fillNewBlocks(-1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(out[0][k].v, out[1][k].v);
}

TEST(McTemporalFilter, TheConfidenceMapReplacesPlaneTwoOfTheWorkRegionOnly) {
  ref::Frame out[2];
  for (int i = 0; i < 2; ++i) {
    MovingScene<u8> scene(3, 36, 34, 1, 1, 15, 1, 4);
    Params p;
    p.confidence = i;
    ScopedImg<PIMG3<u8>> dst;
    ASSERT_EQ(filter(scene.records, 1, dst.get(), p), 1);
    out[i] = ref::fromRecord(*dst);
  }
  EXPECT_EQ(out[0][0].v, out[1][0].v);
  EXPECT_EQ(out[0][1].v, out[1][1].v);
  int differ = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 36; ++x) {
      // For 36×34 with half 1 and range 2, the work region spans x 10..25 and y 10..23.
      const bool inside = x >= 10 && y >= 10 && x < 26 && y < 24;
      if (!inside) EXPECT_EQ(out[0][2].at(x, y), out[1][2].at(x, y));
      differ += out[0][2].at(x, y) != out[1][2].at(x, y);
    }
  EXPECT_GT(differ, 0);
}

// Outside the work region the output must equal the centre sharpened with gains {2.5, 1, 1}.
TEST(McTemporalFilter, OutsideTheWorkRegionTheResultIsTheSharpenedCentre) {
  MovingScene<u8> scene(3, 36, 34, 1, 0, 16, 1, 4);
  TestFrame<u8> sharp(36, 34);
  fillFrom(sharp.view, scene.refs()[1]);
  {
    UnsharpMask mask;
    const float gains[3] = {2.5f, 1.f, 1.f};
    mask.apply_8uP3(&sharp.view, gains, 0);
  }
  const auto want = sharp.ref();
  Params p;
  p.lumaGain = 2.5f;
  ScopedImg<PIMG3<u8>> dst;
  ASSERT_EQ(filter(scene.records, 1, dst.get(), p), 1);
  const auto got = ref::fromRecord(*dst);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 34; ++y)
      for (int x = 0; x < 36; ++x)
        if (x < 10 || y < 10 || x >= 26 || y >= 24) ASSERT_EQ(got[k].at(x, y), want[k].at(x, y));
}

}  // namespace

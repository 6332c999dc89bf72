/*
 * Checks the N-frame temporal filter at 8 and 16 bits against a step-by-step integer reference,
 * then covers its refusals, strength threshold, flat and single-frame cases, confidence plane and
 * candidate log, plus the detail-image and activity-map helpers. refFilter finds each neighbour's
 * global shift on the original luma and replaces every frame by its detail image, the centre last
 * so its smooth part is kept. It then ranks 25 shifted candidates per neighbour into K slots per
 * work-region pixel and blends them with the centre under a prior weight. The kernel rewrites the
 * frames in place with their details, so tests compare the destination and the frames. Typed tests
 * run each case for unsigned char and short, with 16-bit values scaled by 128.
 */
#include "rklib/src/multiframe/temporal_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "prim/core/alloc.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/motion_reference.h"
#include "tests/support/moving_scene.h"
#include "tests/support/multiframe_images.h"

using namespace rklib;

namespace {

using qvtest::MovingScene;
using qvtest::TestFrame;
namespace ref = qvtest::ref;
using u8 = unsigned char;

template <class T>
constexpr ref::Depth depthOf = sizeof(T) == 1 ? ref::Depth::k8 : ref::Depth::k16;

// ---- A reference of the whole filter, step by step from its definition on int images; the blend in single
// precision in the defined order.

// The global displacement of one frame against the centre: grid of step 2 over -3 .. 3, then the diagonal
// neighbours of its winner.
std::pair<int, int> refSearch(const ref::Plane& c, const ref::Plane& f, int x0, int y0, int w, int h) {
  // The cost is the SAD between the w by h region at (x0, y0) in the centre and the same region in
  // the frame moved by (ox, oy).
  return ref::gridSearch({-3, -1, 1, 3}, {-3, -1, 1, 3},
                         [&](int ox, int oy) { return ref::sad(c, x0, y0, f, x0 + ox, y0 + oy, w, h); });
}

// cost ranks the slot; v holds the candidate's three plane values.
struct Slot {
  int cost;
  int v[3];
};

// The 16-bit weight curve: 13 integer knots, linear between them rounded half to even, 0 from 5 strength on.
int refCurve(float strength, int c) {
  const float m[12] = {0.f, 0.15f, 0.25f, 0.5f, 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.25f, 3.f, 5.f};
  const int V[13] = {32767, 32038, 30782, 25519, 12054, 6868, 3454, 1533, 600, 207, 4, 0, 0};
  int L[13];
  // The knots are strength times m, truncated and capped at 32767; L[12] = 32767 closes the last
  // interval. For example, strength 1500 and c = 300 fall between L[1] = 225 and L[2] = 375,
  // giving 32038 + rne(75 * -1256 / 150) = 32038 - 628 = 31410.
  for (int k = 0; k < 12; ++k) L[k] = k == 0 ? 0 : static_cast<int>(std::min(strength * m[k], 32767.f));
  L[12] = 32767;
  // An empty 16-bit slot's cost of 32767 always returns 0 here, because L[11] is capped at 32767.
  if (c >= L[11]) return 0;
  for (int k = 0; k < 11; ++k)
    if (L[k] <= c && c < L[k + 1])
      return V[k] +
             static_cast<int>(std::nearbyint(static_cast<double>(c - L[k]) * (V[k + 1] - V[k]) / (L[k + 1] - L[k])));
  return 0;
}

struct RefOut {
  ref::Frame dst;
  std::vector<ref::Frame> frames;  // the detail images
  std::vector<std::pair<int, int>> shifts;
};

template <class T>
RefOut refFilter(std::vector<ref::Frame> f, int half, float strength, float prior, int K, bool confidence) {
  const ref::Depth d = depthOf<T>;
  const bool is8 = sizeof(T) == 1;
  // The margin is 8 on each side, so the work region is W - 16 by H - 16 at (8, 8).
  const int W = f[half][0].w, H = f[half][0].h, w = W - 16, h = H - 16;
  RefOut out;
  out.dst = f[half];
  // Shifts are searched on the original luma, before any frame becomes its detail image.
  for (int e = 0; e <= 2 * half; ++e)
    out.shifts.push_back(e == half ? std::pair<int, int>{0, 0} : refSearch(f[half][0], f[e][0], 8, 8, w, h));
  // Detail split; the centre last, its smooth part kept.
  ref::Frame smooth;
  // A detail is the frame minus its Gaussian of width 5. At 8 bits it is halved, rounded half to
  // even and offset by 127, so a difference of 10 gives 132 and one of -300 clamps to 0.
  const auto split = [&](ref::Frame& fr) {
    ref::Frame g;
    for (int k = 0; k < 3; ++k) {
      g.push_back(ref::gauss(fr[k], 5.0f, d));
      for (std::size_t i = 0; i < fr[k].v.size(); ++i) {
        const int diff = fr[k].v[i] - g[k].v[i];
        fr[k].v[i] = is8 ? std::clamp(ref::rne(diff / 2.0) + 127, 0, 255) : ref::sat(diff, d);
      }
    }
    return g;
  };
  for (int e = 0; e <= 2 * half; ++e)
    if (e != half) split(f[e]);
  // The centre is split last so its smooth part is kept. Its detail luma then feeds G, and its
  // details are the blend's prior term.
  smooth = split(f[half]);
  out.frames = f;
  const ref::Frame& c = f[half];
  // G passes ref::activity of the centre's detail luma through ref::gain with 48.
  ref::Plane G = ref::gain(ref::activity(c[0], 8, 8, w, h, d), 48, d);
  const int empty = is8 ? 255 : 32767;
  std::vector<std::vector<Slot>> slots(static_cast<std::size_t>(w) * h, std::vector<Slot>(K, Slot{empty, {0, 0, 0}}));
  for (int e = 0; e <= 2 * half; ++e) {
    if (e == half) continue;
    // i steps rows and j columns, so a frame's 25 candidates run row by row from (-2, -2) around
    // its shift; the log test below checks this same order.
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        const int px = 8 + out.shifts[e].first + j, py = 8 + out.shifts[e].second + i;
        ref::Plane dk[3];
        for (int k = 0; k < 3; ++k) dk[k] = ref::D(ref::at(c[k], 8, 8, w, h), ref::at(f[e][k], px, py, w, h), d);
        ref::Plane cost = ref::add(dk[0], ref::avg(dk[1], dk[2], d), d);
        cost =
            ref::map2(cost, G, [d](int a, int g) { return std::max(ref::sat(static_cast<long long>(a) - g, d), 0); });
        cost = ref::gauss(cost, 3.0f, d);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            auto& s = slots[static_cast<std::size_t>(y) * w + x];
            const Slot cand{cost.at(x, y),
                            {f[e][0].at(px + x, py + y), f[e][1].at(px + x, py + y), f[e][2].at(px + x, py + y)}};
            // Entry needs a strictly lower cost, so among equal costs the earlier frame or shift
            // stays ahead; pop_back drops the worst to keep K slots.
            for (int k = 0; k < K; ++k)
              if (cand.cost < s[k].cost) {
                s.insert(s.begin() + k, cand);
                s.pop_back();
                break;
              }
          }
      }
  }
  // {255} sets only table[0], so a width that is not positive (strength 0, negative or NaN) gives
  // weight only to zero costs. For example, strength 12 gives s = 6 and table[6] = int(255 * e^-1)
  // = 93.
  int table[256] = {255};
  const double s = static_cast<double>(0.5f * strength);
  if (s > 0)  // an infinite width gives every entry 255
    for (int i = 0; i < 256; ++i) table[i] = static_cast<int>(255.0 * std::exp(-(i / s) * (i / s)));
  table[255] = 0;  // a slot no candidate reached keeps the cost 255 and unset values: it must weigh nothing
  // The prior weight scales the centre detail by the full range of the depth.
  const float w0 = (is8 ? 255.f : 32767.f) * prior;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float total = w0, a[3];
      for (int k = 0; k < 3; ++k) a[k] = w0 * static_cast<float>(c[k].at(8 + x, 8 + y));
      for (const Slot& sl : slots[static_cast<std::size_t>(y) * w + x]) {
        const float wk = static_cast<float>(is8 ? table[sl.cost] : refCurve(strength, sl.cost));
        total += wk;
        for (int k = 0; k < 3; ++k) a[k] += wk * static_cast<float>(sl.v[k]);
      }
      // When nothing weighs (a zero prior and every slot at weight 0), the centre detail passes
      // through, scaled by r = 2 or 1.
      const bool weighed = total > 0.f;
      // At 8 bits, r carries the factor 2 that undoes the halving of the detail.
      const float r = (is8 ? 2.0f : 1.0f) / (weighed ? total : 1.f);
      for (int k = 0; k < 3; ++k) {
        const float ak = weighed ? a[k] : static_cast<float>(c[k].at(8 + x, 8 + y));
        const int sm = smooth[k].at(8 + x, 8 + y);
        int v;
        if (is8) {
          float t = ak * r;
          t = t + static_cast<float>(sm);
          // Subtracting 254 = 2 * 127 removes the doubled offset: a detail of 132 gives 264 +
          // smooth - 254 = smooth + 10. Each step is rounded to float in this order.
          t = t - 254.f;
          v = ref::sat(static_cast<long long>(std::nearbyint(t)), d);
        } else {
          // At 16 bits, the blend is rounded and saturated before the smooth part is added and
          // saturated again.
          v = ref::sat(static_cast<long long>(ref::sat(static_cast<long long>(std::nearbyint(ak * r)), d)) + sm, d);
        }
        out.dst[k].at(8 + x, 8 + y) = v;
      }
      // With confidence on, Cr in the work region is replaced by 0.2 times the total weight, prior
      // included.
      if (confidence) out.dst[2].at(8 + x, 8 + y) = ref::sat(static_cast<long long>(std::nearbyint(0.2f * total)), d);
    }
  return out;
}

// ---- Helpers.

template <class T>
int filter(std::vector<PIMG3<T>>& frames, int half, PIMG3<T>* dst, float strength, float prior, int K,
           int confidence = 0) {
  if constexpr (sizeof(T) == 1)
    return sr_filt_NFrameYCbCr(frames.data(), half, dst, strength, prior, K, 0, 0, confidence);
  else
    return sr_filt_NFrameYCbCr_16s(frames.data(), half, dst, strength, prior, K, 0, 0, confidence);
}

// 16-bit scenes hold values 128 times the 8-bit ones, and their strength is 125 times larger.
template <class T>
constexpr int kScale = sizeof(T) == 1 ? 1 : 128;
template <class T>
constexpr float kStrength = sizeof(T) == 1 ? 12.f : 1500.f;

template <class T>
void expectFrame(const PIMG3<T>& got, const ref::Frame& want, const std::string& what) {
  const auto g = ref::fromRecord(got);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g[k].v, want[k].v) << what << " plane " << k;
}

template <class T>
class TemporalFilter : public ::testing::Test {};
using SampleTypes = ::testing::Types<unsigned char, short>;
TYPED_TEST_SUITE(TemporalFilter, SampleTypes);

// ---- Tests.

TYPED_TEST(TemporalFilter, MatchesTheStepByStepReference) {
  using T = TypeParam;
  struct Case {
    int half, W, H, mx, my, K;
    float prior;
    int confidence;
    float strength;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The cases vary half, size, motion, K from 1 to 12, prior down to 0, and confidence. The last
  // case uses an infinite strength, which makes every 8-bit table entry but the last 255.
  const Case cases[] = {{1, 40, 34, 1, -2, 3, 0.5f, 0, kStrength<T>},
                        {2, 36, 30, -3, 1, 5, 0.2f, 1, kStrength<T>},
                        {1, 30, 28, 0, 0, 1, 1.f, 0, kStrength<T>},
                        {2, 32, 26, 2, 2, 12, 0.f, 0, kStrength<T>},
                        {1, 30, 30, 1, 1, 4, 0.3f, 1, inf}};
  for (const Case& c : cases) {
    MovingScene<T> scene(2 * c.half + 1, c.W, c.H, c.mx, c.my, 106 + c.W, kScale<T>, 2 * kScale<T>);
    const RefOut want = refFilter<T>(scene.refs(), c.half, c.strength, c.prior, c.K, c.confidence != 0);
    ScopedImg<PIMG3<T>> dst;
    ASSERT_EQ(filter(scene.records, c.half, dst.get(), c.strength, c.prior, c.K, c.confidence), 1);
    const std::string what = "half " + std::to_string(c.half) + " K " + std::to_string(c.K);
    expectFrame(*dst, want.dst, what);
    // After the run, each frame holds its detail image.
    for (int e = 0; e <= 2 * c.half; ++e)
      expectFrame(scene.records[e], want.frames[e], what + " detail of frame " + std::to_string(e));
    EXPECT_TRUE(scene.marginsIntact());
  }
}

TYPED_TEST(TemporalFilter, RejectsAtItsLimitsWithAnExactCentreCopyAndUntouchedFrames) {
  using T = TypeParam;
  struct Case {
    int half, W, H, K, smallFrame, result;
  };
  // 17 is refused and 18 accepted in either dimension, K of 0 or 13 is refused and 12 accepted,
  // half 5 is refused and 4 accepted, and a narrower frame at index 0 or 4 is refused.
  const Case cases[] = {{1, 18, 18, 3, -1, 1},  {1, 17, 30, 3, -1, 0}, {1, 30, 17, 3, -1, 0},  {1, 18, 30, 3, -1, 1},
                        {1, 30, 30, 13, -1, 0}, {1, 30, 30, 0, -1, 0}, {1, 30, 30, 12, -1, 1}, {5, 30, 30, 3, -1, 0},
                        {4, 30, 30, 3, -1, 1},  {1, 30, 30, 3, 0, 0},  {2, 30, 30, 3, 4, 0}};
  for (const Case& c : cases) {
    const std::string what = "half " + std::to_string(c.half) + " " + std::to_string(c.W) + "x" + std::to_string(c.H) +
                             " K " + std::to_string(c.K) + " small " + std::to_string(c.smallFrame);
    MovingScene<T> scene(2 * c.half + 1, c.W, c.H, 1, 0, 7, kScale<T>);
    TestFrame<T> small(c.W - 1, c.H);
    // The narrow frame is the test's own view and is left out of the comparison below.
    if (c.smallFrame >= 0) scene.records[c.smallFrame] = small.view;
    const auto before = scene.refs();
    ScopedImg<PIMG3<T>> dst;
    EXPECT_EQ(filter(scene.records, c.half, dst.get(), kStrength<T>, 0.5f, c.K), c.result) << what;
    if (c.result == 1) continue;
    expectFrame(*dst, before[c.half], what + " dst");
    for (int e = 0; e <= 2 * c.half; ++e)
      if (e != c.smallFrame) expectFrame(scene.records[e], before[e], what + " frame " + std::to_string(e));
  }
}

TYPED_TEST(TemporalFilter, ANegativeHalfOrMissingArgumentsWriteNothing) {
  using T = TypeParam;
  MovingScene<T> scene(3, 30, 30, 0, 0, 8, kScale<T>);
  // dst starts at 9 everywhere, so any write would show.
  TestFrame<T> dst(30, 30, T(9));
  const auto before = ref::fromRecord(dst.view);
  EXPECT_EQ(filter(scene.records, -1, &dst.view, kStrength<T>, 0.5f, 3), 0);
  if constexpr (sizeof(T) == 1) {
    EXPECT_EQ(sr_filt_NFrameYCbCr(nullptr, 1, &dst.view, 12.f, 0.5f, 3, 0, 0, 0), 0);
    EXPECT_EQ(sr_filt_NFrameYCbCr(scene.records.data(), 1, nullptr, 12.f, 0.5f, 3, 0, 0, 0), 0);
  } else {
    EXPECT_EQ(sr_filt_NFrameYCbCr_16s(nullptr, 1, &dst.view, 1500.f, 0.5f, 3, 0, 0, 0), 0);
    EXPECT_EQ(sr_filt_NFrameYCbCr_16s(scene.records.data(), 1, nullptr, 1500.f, 0.5f, 3, 0, 0, 0), 0);
  }
  expectFrame(dst.view, before, "dst");
  EXPECT_TRUE(dst.marginIntact());
}

TYPED_TEST(TemporalFilter, StrengthBelowTheThresholdOrNaNCopiesTheCentreAndLeavesTheFrames) {
  using T = TypeParam;
  // The 16-bit threshold is the 8-bit one times 128: 0.50001 * 128 = 64.00128.
  const float threshold = sizeof(T) == 1 ? 0.50001f : 64.00128f;
  const float below = std::nextafter(threshold, 0.f);
  for (const float s : {below, 0.5f, std::numeric_limits<float>::quiet_NaN(), threshold}) {
    MovingScene<T> scene(3, 30, 30, 1, 1, 9, kScale<T>, kScale<T>);
    const auto before = scene.refs();
    ScopedImg<PIMG3<T>> dst;
    EXPECT_EQ(filter(scene.records, 1, dst.get(), s, 0.5f, 3), 1);
    // Only the threshold itself filters, which shows as frame 0 turning into its detail; below it
    // the call still returns 1.
    const bool filtered = s == threshold;
    EXPECT_EQ(ref::fromRecord(scene.records[0])[0].v != before[0][0].v, filtered) << s;
    if (!filtered) {
      expectFrame(*dst, before[1], "copy");
      for (int e = 0; e < 3; ++e) expectFrame(scene.records[e], before[e], "frame");
    }
  }
}

TYPED_TEST(TemporalFilter, FlatFramesComeOutFlat) {
  using T = TypeParam;
  for (const int half : {0, 2}) {
    MovingScene<T> scene(2 * half + 1, 34, 30, 0, 0, 10);
    scene.flatten(100 * kScale<T>, 120 * kScale<T>, 130 * kScale<T>);
    ScopedImg<PIMG3<T>> dst;
    ASSERT_EQ(filter(scene.records, half, dst.get(), kStrength<T>, 0.3f, 4), 1);
    const auto got = ref::fromRecord(*dst);
    for (int k = 0; k < 3; ++k)
      for (const int v : got[k].v) ASSERT_EQ(v, (k == 0 ? 100 : k == 1 ? 120 : 130) * kScale<T>) << half;
  }
}

TYPED_TEST(TemporalFilter, OneFrameWithAPositivePriorGivesBackTheCentre) {
  using T = TypeParam;
  MovingScene<T> scene(1, 40, 36, 0, 0, 11, kScale<T>, 3 * kScale<T>);
  const auto centre = scene.refs()[0];
  ScopedImg<PIMG3<T>> dst;
  // With no neighbours only the prior weighs, so the blend returns the centre detail. At 8 bits a
  // difference of 3 halves to rne(1.5) = 2 and comes back as 4.
  ASSERT_EQ(filter(scene.records, 0, dst.get(), kStrength<T>, 0.7f, 4), 1);
  const auto got = ref::fromRecord(*dst);
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < got[k].v.size(); ++i) {
      // 16-bit details are exact; 8-bit ones hold half the difference, so an odd difference is off by one step.
      if (sizeof(T) == 2)
        ASSERT_EQ(got[k].v[i], centre[k].v[i]);
      else
        ASSERT_LE(std::abs(got[k].v[i] - centre[k].v[i]), 1);
    }
}

TYPED_TEST(TemporalFilter, OutsideTheWorkRegionTheResultIsTheCentreAsItCameIn) {
  using T = TypeParam;
  MovingScene<T> scene(3, 36, 32, 1, 0, 12, kScale<T>, kScale<T>);
  const auto centre = scene.refs()[1];
  ScopedImg<PIMG3<T>> dst;
  ASSERT_EQ(filter(scene.records, 1, dst.get(), kStrength<T>, 0.5f, 3, 1), 1);
  const auto got = ref::fromRecord(*dst);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 36; ++x)
        if (x < 8 || y < 8 || x >= 28 || y >= 24)
          ASSERT_EQ(got[k].at(x, y), centre[k].at(x, y)) << k << " " << x << "," << y;
}

TYPED_TEST(TemporalFilter, TheConfidenceMapReplacesOnlyCrOfTheWorkRegion) {
  using T = TypeParam;
  ScopedImg<PIMG3<T>> plain, marked;
  for (const int confidence : {0, 1}) {
    MovingScene<T> scene(3, 36, 32, 1, 1, 13, kScale<T>, kScale<T>);
    ASSERT_EQ(filter(scene.records, 1, confidence ? marked.get() : plain.get(), kStrength<T>, 0.5f, 3, confidence), 1);
  }
  const auto a = ref::fromRecord(*plain), b = ref::fromRecord(*marked);
  // Luma and Cb are the same whether or not confidence is on.
  EXPECT_EQ(a[0].v, b[0].v);
  EXPECT_EQ(a[1].v, b[1].v);
  int differ = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 36; ++x) {
      const bool inside = x >= 8 && y >= 8 && x < 28 && y < 24;
      if (!inside) EXPECT_EQ(a[2].at(x, y), b[2].at(x, y));
      differ += a[2].at(x, y) != b[2].at(x, y);
    }
  // At least one Cr value in the work region must change.
  EXPECT_GT(differ, 0);
}

TYPED_TEST(TemporalFilter, ResultsDoNotDependOnWhatFreshMemoryHeld) {
  using T = TypeParam;
  ref::Frame results[2];
  for (int run = 0; run < 2; ++run) {
    prim::hooks::fillNewBlocks(run == 0 ? 0x00 : 0xff);
    MovingScene<T> scene(5, 34, 30, -1, 2, 14, kScale<T>, 2 * kScale<T>);
    ScopedImg<PIMG3<T>> dst;
    // A strength above the last table entry's reach and a zero prior: empty slots and empty value rows would show.
    EXPECT_EQ(filter(scene.records, 2, dst.get(), sizeof(T) == 1 ? 500.f : 40000.f, 0.f, 12, 1), 1);
    results[run] = ref::fromRecord(*dst);
  }
  prim::hooks::fillNewBlocks(-1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(results[0][k].v, results[1][k].v) << k;
}

TYPED_TEST(TemporalFilter, EveryFrameButTheCentreGivesTwentyFiveShiftedCandidatesInOrder) {
  using T = TypeParam;
  for (const int half : {0, 1, 4}) {
    MovingScene<T> scene(2 * half + 1, 40, 36, 1, -1, 15, kScale<T>, kScale<T>);
    const auto original = scene.refs();
    CandidateRecorder log;
    int result;
    if constexpr (sizeof(T) == 1)
      result = sr_filt_NFrameYCbCr(scene.records.data(), half, nullptr, 12.f, 0.5f, 2, 0, 0, 0, log);
    else
      result = sr_filt_NFrameYCbCr_16s(scene.records.data(), half, nullptr, 1500.f, 0.5f, 2, 0, 0, 0, log);
    EXPECT_EQ(result, 0);  // no destination: nothing formed
    EXPECT_TRUE(log.candidates().empty());
    ScopedImg<PIMG3<T>> dst;
    if constexpr (sizeof(T) == 1)
      result = sr_filt_NFrameYCbCr(scene.records.data(), half, dst.get(), 12.f, 0.5f, 2, 0, 0, 0, log);
    else
      result = sr_filt_NFrameYCbCr_16s(scene.records.data(), half, dst.get(), 1500.f, 0.5f, 2, 0, 0, 0, log);
    ASSERT_EQ(result, 1);
    const auto& cands = log.candidates();
    // Each of the 2 * half neighbours gives 25 shifts; half 0 gives none.
    ASSERT_EQ(cands.size(), 25u * 2 * half);
    std::size_t n = 0;
    for (int e = 0; e <= 2 * half; ++e) {
      if (e == half) continue;
      const auto shift = refSearch(original[half][0], original[e][0], 8, 8, 24, 20);
      // The scene moves by (1, -1) per frame step; the search finds it within the +-4 range.
      EXPECT_EQ(shift, std::make_pair(e - half, half - e)) << e;
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j, ++n) {
          const LoggedCandidate& c = cands[n];
          ASSERT_EQ(c.reads.size(), 2u);
          EXPECT_EQ(frameIndex(c.reads[0], scene.records.data(), 2 * half + 1), half);
          EXPECT_EQ(c.reads[0].x, 8);
          EXPECT_EQ(c.reads[0].y, 8);
          EXPECT_EQ(frameIndex(c.reads[1], scene.records.data(), 2 * half + 1), e);
          EXPECT_EQ(c.reads[1].x, 8 + shift.first + j);
          EXPECT_EQ(c.reads[1].y, 8 + shift.second + i);
          // lo 0 and hi 1 span the K = 2 slots.
          EXPECT_EQ(c.lo, 0);
          EXPECT_EQ(c.hi, 1);
        }
    }
    // No candidate is left half-formed after the run, and the log is cleared before the next half.
    EXPECT_TRUE(log.pending().formers.empty());
    log.clear();
  }
}

TEST(DetailImages, EightBitHoldsHalfTheDifferenceAroundTheOffsetAndSixteenBitTheDifference) {
  MovingScene<u8> s8(3, 24, 20, 2, 1, 16, 1, 40);
  MovingScene<short> s16(3, 24, 20, 2, 1, 16, 128, 5000);
  const auto in8 = s8.refs(), in16 = s16.refs();
  ScopedImg<PIMG3<u8>> w8;
  ScopedImg<PIMG3<short>> w16;
  ASSERT_EQ(detailImages_8uP3(s8.records.data(), 1, w8.get(), 2.0f), 1);
  ASSERT_EQ(detailImages_16sP3(s16.records.data(), 1, w16.get(), 2.0f), 1);
  for (int e = 0; e < 3; ++e) {
    const auto got8 = ref::fromRecord(s8.records[e]), got16 = ref::fromRecord(s16.records[e]);
    for (int k = 0; k < 3; ++k) {
      const ref::Plane g8 = ref::gauss(in8[e][k], 2.0f), g16 = ref::gauss(in16[e][k], 2.0f, ref::Depth::k16);
      for (std::size_t i = 0; i < g8.v.size(); ++i) {
        ASSERT_EQ(got8[k].v[i], std::clamp(ref::rne((in8[e][k].v[i] - g8.v[i]) / 2.0) + 127, 0, 255));
        ASSERT_EQ(got16[k].v[i], in16[e][k].v[i] - g16.v[i]);
      }
      // The work image receives the centre's smooth part.
      if (e == 1) {
        EXPECT_EQ(ref::fromRecord(*w8)[k].v, g8.v);
        EXPECT_EQ(ref::fromRecord(*w16)[k].v, g16.v);
      }
    }
  }
  // A negative half is refused.
  EXPECT_EQ(detailImages_8uP3(s8.records.data(), -1, w8.get(), 2.0f), 0);
}

TEST(ActivityMap16s, IsTheMeanOfTheRoundedAxisMeansWithSaturatedMagnitudes) {
  TestFrame<short> src(20, 12);
  src.random(-32768, 32768, 44);
  // An adjacent pair at both extremes makes a difference that exceeds the 16-bit range.
  src.view.row(0, 5)[7] = -32768;
  src.view.row(0, 5)[8] = 32767;
  // The 16 by 8 map covers the 20 by 12 source from offset (2, 2).
  TestFrame<short> out(16, 8);
  PIMG<short> dst = out.plane(0);
  EXPECT_EQ(activityMap_16s(&src.view, 2, 2, &dst), 1);
  EXPECT_EQ(ref::fromRecord(dst).v, ref::activity(src.ref()[0], 2, 2, 16, 8, ref::Depth::k16).v);
  EXPECT_TRUE(out.marginIntact());
}

}  // namespace

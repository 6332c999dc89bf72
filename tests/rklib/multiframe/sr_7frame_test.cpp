/*
 * Checks the seven-frame 2x super-resolution kernels, for both 8-bit and 16-bit samples, against a
 * reference composed here from library pieces and the step-by-step reference. Sequence builds
 * seven frames of one smoothed random scene, each shifted by a whole-sample motion per frame step.
 * Results holds the four output phases inside marked margins. run passes both to the kernel, with
 * or without a CandidateRecorder. referenceRun repeats the kernel's order of steps on copies:
 * motion search, in-place sharpening, gradient, sorted slot filling and blend. The typed tests
 * compare exact samples, the rejections at the limits, the strength and balance thresholds, the
 * order and count of the logged candidates, independence from fresh memory contents and the
 * handling of failed allocations.
 */
#include "rklib/src/multiframe/sr_7frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "prim/core/alloc.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/diff_map_reference.h"
#include "tests/support/multiframe_images.h"
#include "tests/support/pimg_samples.h"
#include "tests/support/two_x_reference.h"

using namespace rklib;

namespace {

using qvtest::TestPlane;
namespace ref = qvtest::ref;

// Border around the processed window in every plane: referenceRun works on W - 2 * 26 by H - 2 *
// 26 samples (70 wide gives 18), and readBack expects the reference read at (26, 26).
constexpr int kMargin = 26;

// True only for one-byte samples, which picks the _8u entry points; short picks the _16s ones.
template <class T>
constexpr bool kEight = sizeof(T) == 1;
template <class T>
constexpr ref::Depth kDepth = kEight<T> ? ref::Depth::k8 : ref::Depth::k16;
// Cost and payload of an unfilled slot, the top of the sample range; the blend gives slots still
// holding this cost a weight of zero.
template <class T>
constexpr int kEmpty = kEight<T> ? 255 : 32767;

// ---- Inputs.

// Seven frames of one textured scene moving by (gx, gy) per frame step: frame i at (x, y) shows the scene at
// (x - (i - 3) gx, y - (i - 3) gy), so that frame 3 + k matches the centre displaced by k (gx, gy).
template <class T>
class Sequence {
 public:
  // Frame f reads the padded scene at (pad - (f - centre) gx, pad - (f - centre) gy), so every
  // shift must stay within the 16-sample pad; the largest used here is 3 x 4 = 12.
  Sequence(int w, int h, int gx, int gy, int lo, int hi, std::uint64_t seed, int count = 7) {
    const int pad = 16;
    const int sw = w + 2 * pad, sh = h + 2 * pad;
    std::vector<double> scene(static_cast<std::size_t>(sw) * sh);
    qvtest::Rng rng(seed);
    for (auto& s : scene) s = rng.uniform();
    // A little smoothing, so that neighbouring samples relate as in a picture.
    std::vector<double> smooth(scene.size());
    // The outer ring of smooth stays zero; a frame reads it only when its shift uses the whole
    // pad.
    for (int y = 1; y < sh - 1; ++y)
      for (int x = 1; x < sw - 1; ++x) {
        double sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) sum += scene[(y + j) * sw + x + i] * (i == 0 && j == 0 ? 4 : 1);
        smooth[y * sw + x] = sum / 12;
      }
    // The middle frame: 3 of 7, or 0 when count is 1 (the half < 0 rejection cases).
    const int centre = count / 2;
    for (int f = 0; f < count; ++f) {
      planes_.push_back(std::make_unique<TestPlane<T>>(w, h));
      // With gx = 1, frame 0 starts at scene column 19 and frame 6 at column 13, three samples
      // either side of the centre's 16.
      const int sx = pad - (f - centre) * gx, sy = pad - (f - centre) * gy;
      qvtest::fillRecord(planes_.back()->view, 1, [&](int x, int y, int) {
        const double v = smooth[(sy + y) * sw + sx + x];
        // Stretches contrast by 2.2 about 0.5, clamps to [0, 1] and maps into [lo, hi]; v = 0.6
        // gives 0.72, so lo + 0.72 (hi - lo), rounded.
        return static_cast<T>(std::lround(lo + std::min(1.0, std::max(0.0, 2.2 * (v - 0.5) + 0.5)) * (hi - lo)));
      });
    }
    refresh();
  }
  // Rebuilds the PIMG values handed to the kernel from the planes' views; the pointer from
  // frames() stays valid only until the next refresh.
  void refresh() {
    records_.clear();
    for (auto& p : planes_) records_.push_back(p->view);
  }
  // The records as the kernel takes them (views of the planes).
  PIMG<T>* frames() { return records_.data(); }
  // The centre plane's own view rather than its entry in records_.
  PIMG<T>& centre() { return planes_[planes_.size() / 2]->view; }
  // Snapshot of every frame's samples, for before-and-after comparisons.
  std::vector<std::vector<T>> samples() const {
    std::vector<std::vector<T>> s;
    for (const auto& p : planes_) s.push_back(qvtest::pixels(p->view));
    return s;
  }
  void fill(T value) {
    for (auto& p : planes_) qvtest::fillRecord(p->view, 1, [value](int, int, int) { return value; });
  }

 private:
  std::vector<std::unique_ptr<TestPlane<T>>> planes_;
  std::vector<PIMG<T>> records_;
};

// The four results, each a view with a marked margin, initially holding `initial`.
template <class T>
struct Results {
  // Entry k is the output phase (k & 1, k >> 1): 0 is (0, 0), 1 is (1, 0), 2 is (0, 1) and 3 is
  // (1, 1).
  std::array<std::unique_ptr<TestPlane<T>>, 4> p;
  // The default of 9 lets a test see whether the kernel wrote a result at all.
  Results(int w, int h, T initial = T(9)) {
    for (auto& r : p) {
      r = std::make_unique<TestPlane<T>>(w, h);
      qvtest::fillRecord(r->view, 1, [initial](int, int, int) { return initial; });
    }
  }
  // The view's address, in the form the kernel takes each result.
  PIMG<T>* operator[](int k) { return &p[k]->view; }
  std::vector<T> samples(int k) const { return qvtest::pixels(p[k]->view); }
};

// Kernel arguments with defaults. Arrays of four hold one entry per phase. slots[0] is the number
// u of spatial slots and slots[1] the number v of temporal slots.
struct Params {
  // A phase blends only at 0.51 or more; below that it keeps the centre (phase 0) or its phase
  // filter.
  float strength[4] = {4, 4, 4, 4};
  float lumaGain = 1.1f;
  // Weight of the phase's own starting sample in the blend, multiplied by 255 in the 8-bit
  // reference.
  float prior[4] = {1.f / 255, 1.f / 255, 1.f / 255, 1.f / 255};
  int slots[2] = {3, 3};
  // Above 0.05 it enables temporal candidates and below 0.95 spatial ones; it also sets the two
  // pair-map gains.
  float balance[4] = {0.65f, 0.65f, 0.65f, 0.65f};
  int confidence = 0;
};

// Picks the 8u or 16s entry by sample type and passes the log only when Log is not NoCandidateLog;
// the tests expect 1 when a run is accepted and 0 when it is rejected.
template <class T, class Log = NoCandidateLog>
int run(PIMG<T>* frames, int half, Results<T>& r, const Params& p, Log* log = nullptr) {
  if constexpr (std::is_same_v<Log, NoCandidateLog>) {
    if constexpr (kEight<T>)
      return sr_2X_7Frame_8u(frames, half, r[0], r[1], r[2], r[3], p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                             p.confidence);
    else
      return sr_2X_7Frame_16s(frames, half, r[0], r[1], r[2], r[3], p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                              p.confidence);
  } else {
    if constexpr (kEight<T>)
      return sr_2X_7Frame_8u(frames, half, r[0], r[1], r[2], r[3], p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                             p.confidence, *log);
    else
      return sr_2X_7Frame_16s(frames, half, r[0], r[1], r[2], r[3], p.strength, p.lumaGain, p.prior, p.slots, p.balance,
                              p.confidence, *log);
  }
}

// Phase filter of one depth; (dx, dy) is the output phase, each component 0 or 1.
template <class T>
void phaseFilterOf(const PIMG<T>* src, PIMG<T>* dst, int dx, int dy) {
  if constexpr (kEight<T>)
    phaseFilter_8uC1(src, dst, dx, dy);
  else
    phaseFilter_16sC1(src, dst, dx, dy);
}
template <class T>
void sharpen(UnsharpMask* m, PIMG<T>* f, float gain) {
  if constexpr (kEight<T>)
    m->apply_8u(f, gain, 0);
  else
    m->apply_16s(f, gain, 0);
}

// ---- A reference of the blend, composed from the definitions: the pair maps of the step-by-step reference, a
// per-pixel sorted insertion, and the blend's closed form in the accumulator's float order. The phase filters,
// the sharpening, the motion search and the 9-tap Gaussian are the library's own (each checked on its own).

// (offsets per distance 1..3) of the even and odd lists of the sets, copied here.
struct RefSet {
  // Both lists are indexed by frame distance minus one: even serves a phase component of 0, odd a
  // component of 1.
  std::vector<std::vector<int>> even, odd;
};
// Sets 1 and 2 agree for distances 1 to 3 and differ only at distance 4, which this reference does
// not use.
const RefSet kSets[3] = {
    {{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-2, -1, 1, 2}}, {{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {-1, 0, 1, 2}}},
    {{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}}, {{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}}},
    {{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}}, {{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}}},
};

// Components are compared signed, so any negative one counts as small: (-4, 2) gives set 1 and (3,
// 1) gives set 2.
int refSet(int gx, int gy) {
  if (gx == 0 && gy == 0) return 0;
  return (gx <= 2 && gy <= 2) ? 1 : 2;
}

// cost orders the insertion, payload is the difference the weight is taken from, value is the
// candidate sample.
struct Slot {
  int cost, payload, value;
};

// 8-bit: trunc(255 exp(-(d / s)^2)), zero from d = 255 on; d equal to s gives trunc(93.8) = 93.
// 16-bit: the reference curve with d raised to at least 1.
template <class T>
float refWeight(int d, float s) {
  if constexpr (kEight<T>) {
    if (d >= 255) return 0.f;
    return static_cast<float>(
        static_cast<int>(255.0 * std::exp(-(d / static_cast<double>(s)) * (d / static_cast<double>(s)))));
  } else {
    return ref::curveWeight(static_cast<float>(std::max(d, 1)), s, 131072.f, 1e-11f);
  }
}

// Rounds in the current rounding mode, then saturates to the depth's range.
template <class T>
int roundSat(float v) {
  return ref::sat(std::llrint(std::nearbyint(v)), kDepth<T>);
}

// The seven frames after the run (sharpened as the kernel does) and the four results, from copies of the inputs.
template <class T>
std::array<std::vector<T>, 4> referenceRun(Sequence<T>& seq, Results<T>& initial, const Params& p, int* motion) {
  const int W = seq.centre().width, H = seq.centre().height;
  const int w = W - 2 * kMargin, h = H - 2 * kMargin;
  const int u = p.slots[0], v = p.slots[1];
  // Copies of the frames.
  std::vector<std::unique_ptr<TestPlane<T>>> frames;
  std::vector<PIMG<T>> recs;
  for (int i = 0; i < 7; ++i) {
    frames.push_back(std::make_unique<TestPlane<T>>(W, H));
    const PIMG<T>& src = seq.frames()[i];
    qvtest::fillRecord(frames.back()->view, 1, [&](int x, int y, int) { return src.row(y)[x]; });
    recs.push_back(frames.back()->view);
  }
  bool temporalAny = false;
  // The test is done in double; 0.05f widened lies just above 0.05, so a balance of 0.05f enables
  // temporal candidates.
  for (int k = 0; k < 4; ++k) temporalAny = temporalAny || static_cast<double>(p.balance[k]) > 0.05;
  int gx = 0, gy = 0;
  const ImgSize size{w, h};
  // When no phase uses temporal candidates the motion stays (0, 0) and set 0 is chosen.
  if (temporalAny) {
    if constexpr (kEight<T>)
      searchMotionSeq_8u(recs.data(), 3, kMargin, kMargin, &size, 4, 4, &gx, &gy);
    else
      searchMotionSeq_16s(recs.data(), 3, kMargin, kMargin, &size, 4, 4, &gx, &gy);
  }
  motion[0] = gx;
  motion[1] = gy;
  UnsharpMask mask;
  // Sharpening comes after the motion search, so the motion is found on the unsharpened frames;
  // the copies are changed in place.
  for (auto& r : recs) sharpen(&mask, &r, p.lumaGain);
  std::vector<ref::Frame> F;
  for (auto& r : recs) F.push_back({ref::fromRecord(r)});
  // The sharpened centre, which every spatial pair and the gradient read.
  const ref::Plane& f = F[3][0];
  const RefSet& set = kSets[refSet(gx, gy)];

  // Gradient: avg of the right and lower differences, then the library's 9-tap Gaussian of sigma 1.2.
  TestPlane<T> grad(w, h), gwork(w, h);
  // Reads one sample right of and below each window sample, so the rightmost column and bottom row
  // take their neighbours from the margin.
  qvtest::fillRecord(grad.view, 1, [&](int x, int y, int) {
    const int c = f.at(kMargin + x, kMargin + y);
    const ref::Plane a(1, 1, c), r(1, 1, f.at(kMargin + x + 1, kMargin + y)),
        b(1, 1, f.at(kMargin + x, kMargin + y + 1));
    return static_cast<T>(ref::avg(ref::D(a, r, kDepth<T>), ref::D(a, b, kDepth<T>), kDepth<T>).v[0]);
  });
  if constexpr (kEight<T>)
    gauss9_8u(&grad.view, 1.2f, 1.2f, &gwork.view);
  else
    gauss9_16s(&grad.view, 1.2f, 1.2f, &gwork.view);
  const ref::Plane G = ref::fromRecord(grad.view);

  std::array<std::vector<T>, 4> out;
  // Per window sample: u spatial slots, then v temporal ones; the costs and payloads are reset for
  // each blended phase.
  std::vector<std::vector<Slot>> slots(static_cast<std::size_t>(w) * h,
                                       std::vector<Slot>(u + v, Slot{kEmpty<T>, kEmpty<T>, 0}));
  for (int k = 0; k < 4; ++k) {
    const int px = k & 1, py = k >> 1;
    TestPlane<T> result(W, H);
    // Starts from the initial contents, so margins and unwritten samples match what the kernel
    // leaves.
    qvtest::fillRecord(result.view, 1, [&](int x, int y, int) { return initial[k]->row(y)[x]; });
    // NaN fails this comparison, so a NaN strength behaves as one below the threshold.
    const bool blended = p.strength[k] >= 0.51f;
    // Unblended phase 0 is the sharpened centre copied over the whole plane, margin included.
    if (k == 0 && !blended) {
      qvtest::fillRecord(result.view, 1, [&](int x, int y, int) { return static_cast<T>(f.at(x, y)); });
      out[k] = qvtest::pixels(result.view);
      continue;
    }
    // Every other phase starts as the phase filter of the sharpened centre; blending then rewrites
    // only the window.
    phaseFilterOf(&recs[3], &result.view, px, py);
    if (!blended) {
      out[k] = qvtest::pixels(result.view);
      continue;
    }
    const ref::Frame R{ref::fromRecord(result.view)};
    const float b = p.balance[k];
    // b = 0.65 gives gs = trunc(83.2) = 83 and gt = 64; b = 0.3 gives gs = 64 and gt = trunc(128 x
    // 0.7) = 89.
    const int gs = b > 0.5f ? static_cast<int>(128.f * b) : 64;
    const int gt = b <= 0.5f ? static_cast<int>(128.f * (1.f - b)) : 64;
    for (auto& px_slots : slots)
      for (auto& s : px_slots) s.cost = s.payload = kEmpty<T>;
    // Goes past every slot whose cost is at most the new one, so ties keep the earlier candidate
    // first. It shifts the rest down and drops the last slot. A candidate costing more than every
    // filled slot in [lo, hi] is discarded: costs {3, 5, empty} with 5 inserted become {3, 5, 5}.
    const auto insert = [&](const ref::PairOut& c, int lo, int hi) {
      for (int i = 0; i < w * h; ++i) {
        auto& s = slots[i];
        const int cost = c.cost.v[i];
        int at = lo;
        while (at <= hi && s[at].cost <= cost) ++at;
        if (at > hi) continue;
        for (int j = hi; j > at; --j) s[j] = s[j - 1];
        s[at] = Slot{cost, c.work1.v[i], c.value[0].v[i]};
      }
    };
    // Spatial pairs read the centre at (ox, oy) and at (px - ox, py - oy), symmetric about the
    // output sample.
    if (static_cast<double>(b) < 0.95)
      for (const auto& [ox, oy] : ref::kPhasePairs[k])
        insert(ref::pairMap(R, F[3], F[3], -1, gs, -1.f, kMargin, kMargin, kMargin + ox, kMargin + oy,
                            kMargin + px - ox, kMargin + py - oy, w, h, kDepth<T>),
               0, u - 1);
    // Temporal pairs read frame 3 - i displaced by -i (gx, gy) and frame 3 + i displaced by +i
    // (gx, gy), ox in the outer loop and oy in the inner.
    if (static_cast<double>(b) > 0.05)
      for (int i = 1; i <= 3; ++i)
        for (int ox : (px ? set.odd : set.even)[i - 1])
          for (int oy : (py ? set.odd : set.even)[i - 1])
            insert(ref::pairMap(R, F[3 - i], F[3 + i], -1, gt, -1.f, kMargin, kMargin, kMargin + ox - i * gx,
                                kMargin + oy - i * gy, kMargin + px - ox + i * gx, kMargin + py - oy + i * gy, w, h,
                                kDepth<T>),
                   u, u + v - 1);
    // The blend.
    const float s = p.strength[k];
    const float P = kEight<T> ? 255.f * p.prior[k] : p.prior[k];
    // trunc(s) and trunc(2 s), masked to a byte for 8-bit: s = 9 gives 9 and 18.
    const int lower = static_cast<int>(s), ceiling = static_cast<int>(2.f * s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        T& target = result.view.row(kMargin + y)[kMargin + x];
        int allowance = 0;
        // Phase 0 takes no allowance from the gradient.
        if (k != 0) {
          const int g = G.at(x, y);
          // g = 30 with lower = 9 gives round(5.25) = 5, then min(5, 18) = 5.
          allowance =
              std::min(ref::sat(std::llrint(std::nearbyint((g - (kEight<T> ? lower & 255 : lower)) / 4.0)), kDepth<T>),
                       kEight<T> ? ceiling & 255 : ceiling);
        }
        float sum = static_cast<float>(target) * P, total = P;
        for (const Slot& sl : slots[y * w + x]) {
          // The allowance is taken off the payload before weighting; for 8-bit the difference is
          // kept at 0 or above.
          int d = ref::sat(static_cast<long long>(sl.payload) - allowance, kDepth<T>);
          if (kEight<T>) d = std::max(d, 0);
          const float wgt = sl.cost == kEmpty<T> ? 0.f : refWeight<T>(d, s);
          total += wgt;
          sum += wgt * static_cast<float>(sl.value);
        }
        // Instead of a sample, writes the extra weight the slots added per slot, times 32767 for
        // 16-bit, with negatives clamped to 0.
        if (p.confidence != 0) {
          const float excess = total - P;
          const float n = static_cast<float>(u + v);
          const int c = roundSat<T>(kEight<T> ? excess / n : excess * 32767.f / n);
          target = static_cast<T>(std::max(c, 0));
        } else if (total > 0.f) {
          target = static_cast<T>(roundSat<T>(sum * (1.f / total)));
        }
      }
    out[k] = qvtest::pixels(result.view);
  }
  return out;
}

template <class T>
class Sr7Frame : public ::testing::Test {};
using SampleTypes = ::testing::Types<unsigned char, short>;
TYPED_TEST_SUITE(Sr7Frame, SampleTypes);

template <class T>
int scale() {
  return kEight<T> ? 1 : 40;  // 16-bit scenes span 40 times the levels
}

// Four motions with varied parameters, each compared exactly, sample by sample. Only strengths
// that blend are scaled for 16-bit, so 0 and 0.5 stay below the threshold.
TYPED_TEST(Sr7Frame, BlendEqualsTheComposedReference) {
  using T = TypeParam;
  struct Case {
    int gx, gy;
    Params p;
  };
  std::vector<Case> cases(4);
  cases[0] = {0, 0, Params{}};  // still scene: set 0, the engine's defaults
  cases[0].p.strength[0] = 0;
  cases[1] = {1, -1, Params{}};  // set 1
  for (float& s : cases[1].p.strength) s = 9;
  const float balances[4] = {0.3f, 0.96f, 0.5f, 1.0f};
  std::copy(balances, balances + 4, cases[1].p.balance);
  cases[1].p.lumaGain = 2.f;
  cases[1].p.slots[0] = 2;
  cases[1].p.slots[1] = 5;
  cases[2] = {3, 1, Params{}};  // set 2, every kind of phase, confidence
  cases[2].p.confidence = 1;
  const float strengths[4] = {6, 0.5f, 12, 5};
  std::copy(strengths, strengths + 4, cases[2].p.strength);
  cases[3] = {-1, -3, Params{}};  // set 1 (signed), spatial only in one phase, prior 0
  const float balances3[4] = {0.0f, 0.04f, 0.9f, 0.7f};
  std::copy(balances3, balances3 + 4, cases[3].p.balance);
  for (float& pr : cases[3].p.prior) pr = 0;
  cases[3].p.slots[0] = 6;
  cases[3].p.slots[1] = 6;
  for (const Case& c : cases) {
    Params p = c.p;
    for (float& s : p.strength)
      if (s >= 0.51f) s *= static_cast<float>(scale<T>());
    Sequence<T> seq(70, 64, c.gx, c.gy, kEight<T> ? 10 : -2000, kEight<T> ? 240 : 7600, 31);
    Results<T> got(70, 64), initial(70, 64);
    int motion[2];
    const auto expected = referenceRun(seq, initial, p, motion);
    if (c.gx != 0 || c.gy != 0) {
      EXPECT_EQ(motion[0], c.gx);
      EXPECT_EQ(motion[1], c.gy);
    }
    // The kernel runs on the original frames, which the reference left untouched.
    ASSERT_EQ(run(seq.frames(), 3, got, p), 1);
    for (int k = 0; k < 4; ++k) {
      const auto g = got.samples(k);
      for (std::size_t i = 0; i < g.size(); ++i)
        ASSERT_EQ(g[i], expected[k][i]) << "motion " << c.gx << "," << c.gy << " phase " << k << " at " << i % 70 << ","
                                        << i / 70;
      EXPECT_TRUE(got.p[k]->marginIntact());
    }
  }
}

// The accepted cases are width 54 (53 is rejected), u and v both nonzero with 6 + 6 accepted and 6
// + 7 rejected, and half exactly 3. A rejected run leaves the frames alone and copies the centre
// into all four results; with half < 0 there is one frame and the results keep their initial
// contents.
TYPED_TEST(Sr7Frame, RejectsAtTheLimitsWithCopiesOfTheUntouchedCentre) {
  using T = TypeParam;
  struct Case {
    int width, u, v, half;
    int expected;
  };
  const Case cases[] = {
      {53, 3, 3, 3, 0}, {54, 3, 3, 3, 1}, {60, 0, 4, 3, 0}, {60, 4, 0, 3, 0},  {60, 6, 6, 3, 1},
      {60, 6, 7, 3, 0}, {60, 3, 3, 2, 0}, {60, 3, 3, 4, 0}, {60, 3, 3, -1, 0},
  };
  for (const Case& c : cases) {
    // Frame count for half: 3 gives 7 and 2 gives 5.
    const int count = c.half >= 0 ? 2 * c.half + 1 : 1;
    Sequence<T> seq(c.width, 56, 1, 1, 0, kEight<T> ? 255 : 9000, 5, count);
    const auto before = seq.samples();
    Results<T> r(c.width, 56);
    const auto initial = r.samples(0);
    Params p;
    p.lumaGain = 2.f;
    p.slots[0] = c.u;
    p.slots[1] = c.v;
    EXPECT_EQ(run(seq.frames(), c.half, r, p), c.expected) << c.width << " " << c.u << "," << c.v << " " << c.half;
    if (c.expected == 1) continue;
    EXPECT_EQ(seq.samples(), before) << "frames untouched";
    for (int k = 0; k < 4; ++k) {
      if (c.half < 0)
        EXPECT_EQ(r.samples(k), initial);
      else
        EXPECT_EQ(r.samples(k), before[c.half]) << "copy of the centre " << k;
      EXPECT_TRUE(r.p[k]->marginIntact());
    }
  }
}

// 0.5, the float just below 0.51 and NaN all stay unblended: no candidates are formed and,
// although lumaGain is 2, the frames stay unsharpened, so phase 0 equals the original centre.
TYPED_TEST(Sr7Frame, StrengthsBelowHalfGiveTheCentreAndItsPhaseFilters) {
  using T = TypeParam;
  for (const float s : {0.5f, std::nextafter(0.51f, 0.f), std::numeric_limits<float>::quiet_NaN()}) {
    Sequence<T> seq(64, 60, 1, 0, 0, kEight<T> ? 255 : 9000, 7);
    const auto before = seq.samples();
    Results<T> r(64, 60), expected(64, 60);
    Params p;
    p.lumaGain = 2.f;
    std::fill(p.strength, p.strength + 4, s);
    CandidateRecorder log;
    ASSERT_EQ(run(seq.frames(), 3, r, p, &log), 1);
    EXPECT_TRUE(log.candidates().empty());
    EXPECT_EQ(seq.samples(), before);
    EXPECT_EQ(r.samples(0), before[3]);
    for (int k = 1; k < 4; ++k) {
      phaseFilterOf(&seq.centre(), expected[k], k & 1, k >> 1);
      EXPECT_EQ(r.samples(k), expected.samples(k)) << "phase " << k;
    }
  }
}

// Only phase 2 blends: 15 spatial candidates plus 50 temporal ones from set 1's even lists (5 + 4
// + 2) crossed with its odd lists (6 + 4 + 2).
TYPED_TEST(Sr7Frame, AStrengthOfExactlyPointFiftyOneBlends) {
  using T = TypeParam;
  Sequence<T> seq(60, 56, 1, 0, 0, kEight<T> ? 255 : 9000, 7);
  const auto before = seq.samples();
  Results<T> r(60, 56);
  Params p;
  p.lumaGain = 2.f;
  std::fill(p.strength, p.strength + 4, 0.5f);
  p.strength[2] = 0.51f;
  CandidateRecorder log;
  ASSERT_EQ(run(seq.frames(), 3, r, p, &log), 1);
  EXPECT_EQ(log.candidates().size(), 15u + 50u);  // phase (0, 1) only; the scene moves by one sample: set 1
  EXPECT_NE(seq.samples(), before);
}

TYPED_TEST(Sr7Frame, FramesAreSharpenedInPlaceAndPhaseZeroBelowHalfIsTheSharpenedCentre) {
  using T = TypeParam;
  // The same seed gives the same frames, so copy, sharpened here, shows what the kernel should
  // leave in seq.
  Sequence<T> seq(64, 60, 1, 1, 0, kEight<T> ? 255 : 9000, 8);
  Sequence<T> copy(64, 60, 1, 1, 0, kEight<T> ? 255 : 9000, 8);
  UnsharpMask mask;
  for (int i = 0; i < 7; ++i) sharpen(&mask, &copy.frames()[i], 2.f);
  Results<T> r(64, 60);
  Params p;
  p.lumaGain = 2.f;
  p.strength[0] = 0.3f;
  ASSERT_EQ(run(seq.frames(), 3, r, p), 1);
  EXPECT_EQ(seq.samples(), copy.samples());
  EXPECT_EQ(r.samples(0), qvtest::pixels(copy.centre()));
}

// Minimum, middle and maximum levels: every phase stays exactly flat away from a 3-sample border.
TYPED_TEST(Sr7Frame, FlatFramesGiveFlatPhases) {
  using T = TypeParam;
  for (const int value : {kEight<T> ? 0 : -32768, kEight<T> ? 137 : 1234, kEight<T> ? 255 : 32767}) {
    // The range 0..1 does not matter, because fill overwrites every sample.
    Sequence<T> seq(66, 62, 0, 0, 0, 1, 3);
    seq.fill(static_cast<T>(value));
    Results<T> r(66, 62);
    Params p;
    p.lumaGain = 2.f;
    p.balance[1] = 0.2f;
    p.balance[2] = 0.9f;
    ASSERT_EQ(run(seq.frames(), 3, r, p), 1);
    for (int k = 0; k < 4; ++k)
      for (int y = 3; y < 62 - 3; ++y)
        for (int x = 3; x < 66 - 3; ++x) ASSERT_EQ(r[k]->row(y)[x], value) << k << " " << x << "," << y;
  }
}

// What a logged candidate says: its kind, frame distance, offsets and slot range.
struct Formed {
  bool temporal;
  int distance, ox, oy, lo, hi;
  bool operator==(const Formed&) const = default;
};

// The candidates the kernel must form for phase k, in order, with u, v slots and motion (gx, gy).
std::vector<Formed> expectedOrder(int k, int u, int v, int gx, int gy, bool spatial, bool temporal) {
  std::vector<Formed> list;
  const int px = k & 1, py = k >> 1;
  if (spatial)
    for (const auto& [ox, oy] : ref::kPhasePairs[k]) list.push_back({false, 0, ox, oy, 0, u - 1});
  const RefSet& set = kSets[refSet(gx, gy)];
  if (temporal)
    for (int i = 1; i <= 3; ++i)
      for (int ox : (px ? set.odd : set.even)[i - 1])
        for (int oy : (py ? set.odd : set.even)[i - 1]) list.push_back({true, i, ox, oy, u, u + v - 1});
  return list;
}

// Checks the recorded candidates of one run: per phase the pair maps read the phase's result at the margin and
// two samples symmetric about the output sample, from the centre (spatial) or from frames 3 - i and 3 + i
// (temporal, displaced by the motion); returns them in order.
template <class T>
std::vector<std::vector<Formed>> readBack(const CandidateRecorder& log, Sequence<T>& seq, Results<T>& r, int gx, int gy,
                                          int spatialGain, int temporalGain) {
  // Each candidate must have one former and three reads. The first read is the result of some
  // phase at (26, 26) and names the phase. The other two are frames located by frameIndex, with i
  // = 3 - a as the distance.
  std::vector<std::vector<Formed>> perPhase(4);
  for (const LoggedCandidate& c : log.candidates()) {
    EXPECT_EQ(c.formers.size(), 1u);
    EXPECT_EQ(c.reads.size(), 3u);
    if (c.reads.size() != 3) continue;
    int k = -1;
    for (int j = 0; j < 4; ++j)
      if (c.reads[0].image == r[j]->data) k = j;
    EXPECT_GE(k, 0) << "the reference is a result";
    if (k < 0) continue;
    EXPECT_EQ(c.reads[0].x, kMargin);
    EXPECT_EQ(c.reads[0].y, kMargin);
    const int px = k & 1, py = k >> 1;
    // Symmetric about the output sample (26 + px / 2, 26 + py / 2).
    EXPECT_EQ(c.reads[1].x + c.reads[2].x, 2 * kMargin + px);
    EXPECT_EQ(c.reads[1].y + c.reads[2].y, 2 * kMargin + py);
    const int a = frameIndex(c.reads[1], seq.frames(), 7), b = frameIndex(c.reads[2], seq.frames(), 7);
    const bool temporal = a != 3 || b != 3;
    const int i = 3 - a;
    if (temporal) {
      EXPECT_EQ(b, 3 + i);
      EXPECT_EQ(std::string(c.formers[0]), kEight<T> ? "diffMap3_8u" : "diffMap3_16s");
      EXPECT_EQ(c.gains[0], temporalGain);
    } else {
      EXPECT_EQ(std::string(c.formers[0]), kEight<T> ? "diffMap2_8u" : "diffMap2_16s");
      EXPECT_EQ(c.gains[0], spatialGain);
    }
    // Reverses the displacement: the first read sits at 26 + ox - i gx, so i gx is added back.
    const int ox = c.reads[1].x - kMargin + (temporal ? i * gx : 0);
    const int oy = c.reads[1].y - kMargin + (temporal ? i * gy : 0);
    perPhase[k].push_back({temporal, temporal ? i : 0, ox, oy, c.lo, c.hi});
  }
  // No half-recorded candidate may be left after the run.
  EXPECT_TRUE(log.pending().formers.empty());
  return perPhase;
}

TYPED_TEST(Sr7Frame, CandidatesInOrderSymmetricAndCountedBySearchSet) {
  using T = TypeParam;
  struct Case {
    int gx, gy;
    int temporalCounts[4];
  };
  // The search finds components of equal parity; (-4, 2) takes the moving set through the signed compare.
  const Case cases[] = {
      {0, 0, {57, 62, 62, 68}}, {1, 1, {45, 50, 50, 56}}, {-4, 2, {45, 50, 50, 56}}, {3, 3, {45, 50, 50, 56}}};
  // The centre's pair lists per phase, the same for every motion.
  const int spatialCounts[4] = {16, 15, 15, 18};
  for (const Case& c : cases) {
    Sequence<T> seq(72, 70, c.gx, c.gy, 0, kEight<T> ? 255 : 9000, 13);
    Results<T> r(72, 70);
    Params p;
    p.slots[0] = 4;
    p.slots[1] = 5;
    std::fill(p.balance, p.balance + 4, 0.3f);  // gains: spatial 64, temporal trunc(128 x 0.7) = 89
    CandidateRecorder log;
    ASSERT_EQ(run(seq.frames(), 3, r, p, &log), 1);
    const auto perPhase = readBack(log, seq, r, c.gx, c.gy, 64, 89);
    for (int k = 0; k < 4; ++k) {
      const auto& got = perPhase[k];
      const long spatial = std::count_if(got.begin(), got.end(), [](const Formed& f) { return !f.temporal; });
      EXPECT_EQ(spatial, spatialCounts[k]);
      EXPECT_EQ(static_cast<long>(got.size()) - spatial, c.temporalCounts[k]) << "motion " << c.gx << "," << c.gy;
      EXPECT_TRUE(got == expectedOrder(k, 4, 5, c.gx, c.gy, true, true))
          << "order of phase " << k << " motion " << c.gx << "," << c.gy;
    }
  }
}

TYPED_TEST(Sr7Frame, BalanceSwitchesTheKindsAndSetsTheGains) {
  using T = TypeParam;
  struct Case {
    float balance;
    bool spatial, temporal;
    int gs, gt;
  };
  const Case cases[] = {
      // 0.05f and 0.95f widened to double lie just above 0.05 and just below 0.95.
      {0.f, true, false, 64, 128},    {0.049f, true, false, 64, 121}, {0.05f, true, true, 64, 121},
      {0.5f, true, true, 64, 64},     {0.65f, true, true, 83, 64},    {0.95f, true, true, 121, 64},
      {0.951f, false, true, 121, 64}, {1.f, false, true, 128, 64},
  };
  for (const Case& c : cases) {
    Sequence<T> seq(60, 56, 1, 1, 0, kEight<T> ? 255 : 9000, 13);
    Results<T> r(60, 56);
    Params p;
    std::fill(p.balance, p.balance + 4, c.balance);
    CandidateRecorder log;
    ASSERT_EQ(run(seq.frames(), 3, r, p, &log), 1);
    // With no temporal candidates no motion is searched, and readBack and expectedOrder are given
    // (0, 0).
    const int gx = c.temporal ? 1 : 0, gy = c.temporal ? 1 : 0;
    const auto perPhase = readBack(log, seq, r, gx, gy, c.gs, c.gt);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(perPhase[k] == expectedOrder(k, 3, 3, gx, gy, c.spatial, c.temporal)) << c.balance << " " << k;
  }
}

// Under the default balance of 0.65 (gains 83 and 64), the temporal read positions must be the
// same for lumaGain 1 and 2, so the motion is found on the unsharpened frames.
TYPED_TEST(Sr7Frame, MotionIsFoundBeforeSharpening) {
  using T = TypeParam;
  std::vector<LoggedCandidate> logs[2];
  for (int g = 0; g < 2; ++g) {
    Sequence<T> seq(64, 64, 1, -1, 0, kEight<T> ? 255 : 9000, 21);
    Results<T> r(64, 64);
    Params p;
    p.lumaGain = g == 0 ? 1.f : 2.f;
    CandidateRecorder log;
    ASSERT_EQ(run(seq.frames(), 3, r, p, &log), 1);
    const auto perPhase = readBack(log, seq, r, 1, -1, 83, 64);
    EXPECT_TRUE(perPhase[3] == expectedOrder(3, 3, 3, 1, -1, true, true));
    logs[g] = log.candidates();
  }
  ASSERT_EQ(logs[0].size(), logs[1].size());
  for (std::size_t i = 0; i < logs[0].size(); ++i)
    for (int j = 1; j < 3; ++j) {
      EXPECT_EQ(logs[0][i].reads[j].x, logs[1][i].reads[j].x);
      EXPECT_EQ(logs[0][i].reads[j].y, logs[1][i].reads[j].y);
    }
}

// Variant 0 leaves every temporal slot empty and variant 1 blends with very large strengths; in
// both, fresh blocks filled with 0x00 or 0xff must give identical results.
TYPED_TEST(Sr7Frame, NewBlocksOfAnyContentGiveTheSameResult) {
  using T = TypeParam;
  for (const int variant : {0, 1}) {
    std::vector<T> results[2];
    for (int fill = 0; fill < 2; ++fill) {
      Sequence<T> seq(66, 62, 1, 0, 0, kEight<T> ? 255 : 9000, 4);
      Results<T> r(66, 62);
      Params p;
      p.slots[0] = 5;
      p.slots[1] = 6;
      if (variant == 0) std::fill(p.balance, p.balance + 4, 0.f);  // the temporal slots stay empty
      if (variant == 1) std::fill(p.strength, p.strength + 4, 1000.f);
      prim::hooks::fillNewBlocks(fill == 0 ? 0x00 : 0xff);
      const int rc = run(seq.frames(), 3, r, p);
      // Reset before ASSERT_EQ, which would otherwise return early with the fill still set.
      prim::hooks::fillNewBlocks(-1);
      ASSERT_EQ(rc, 1);
      for (int k = 0; k < 4; ++k) {
        const auto s = r.samples(k);
        results[fill].insert(results[fill].end(), s.begin(), s.end());
      }
    }
    EXPECT_EQ(results[0], results[1]) << "variant " << variant;
  }
}

// Every row of the three sets, distance 4 included, as listed for the kernels that read them.
TEST(SrSearchTables, RowsAreTheListedOffsets) {
  using Rows = std::vector<std::vector<int>>;
  const Rows even[3] = {{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-2, -1, 1, 2}, {-1, 1}},
                        {{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {-1, 1}},
                        {{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {}}};
  const Rows odd[3] = {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {-1, 0, 1, 2}, {0, 1}},
                       {{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {0, 1}},
                       {{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {}}};
  for (int s = 0; s < 3; ++s)
    for (int d = 0; d < 4; ++d) {
      const auto& e = srSearchTables[s].even;
      const auto& o = srSearchTables[s].odd;
      EXPECT_EQ(std::vector<int>(e.offsets[d], e.offsets[d] + e.counts[d]), even[s][d])
          << "set " << s << " distance " << d + 1;
      EXPECT_EQ(std::vector<int>(o.offsets[d], o.offsets[d] + o.counts[d]), odd[s][d])
          << "set " << s << " distance " << d + 1;
    }
}

// Odd offsets are compared with kSets only for distances 1 to 3, since kSets has no distance-4
// rows. searchSetFor must agree with refSet's signed choice, for example (-4, -4) giving set 1.
TEST(SrSearchTables, CountsAndTheSignedSetChoice) {
  const int even[3][4] = {{5, 4, 4, 2}, {5, 4, 2, 2}, {5, 4, 2, 0}};
  const int odd[3][4] = {{6, 4, 4, 2}, {6, 4, 2, 2}, {6, 4, 2, 0}};
  for (int s = 0; s < 3; ++s)
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(srSearchTables[s].even.counts[d], even[s][d]);
      EXPECT_EQ(srSearchTables[s].odd.counts[d], odd[s][d]);
      for (int i = 0; i < srSearchTables[s].odd.counts[d]; ++i)
        if (d < 3) EXPECT_EQ(srSearchTables[s].odd.offsets[d][i], kSets[s].odd[d][i]);
    }
  EXPECT_EQ(searchSetFor(0, 0), 0);
  EXPECT_EQ(searchSetFor(-4, 1), 1);
  EXPECT_EQ(searchSetFor(2, 2), 1);
  EXPECT_EQ(searchSetFor(-4, -4), 1);
  EXPECT_EQ(searchSetFor(3, 0), 2);
  EXPECT_EQ(searchSetFor(0, 3), 2);
  EXPECT_EQ(searchSetFor(-1, 4), 2);
}

}  // namespace

namespace {

// Every allocation of a run failing in turn: MemoryException, with everything built so far released (the
// sanitizer build checks for leaks), until the run needs no more blocks than were allowed and succeeds.
TYPED_TEST(Sr7Frame, AFailedAllocationThrowsMemoryException) {
  using T = TypeParam;
  // Fails each allocation of the run in turn, up to 100; the run takes the confidence path and
  // must need at least 5 allocations.
  const int failures = qvtest::failEachAllocationInTurn(
      [](auto arm) {
        Sequence<T> seq(60, 56, 1, 1, 0, kEight<T> ? 255 : 9000, 13);
        Results<T> r(60, 56);
        Params p;
        p.confidence = 1;
        arm();
        EXPECT_EQ(run(seq.frames(), 3, r, p), 1);
      },
      100);
  EXPECT_GE(failures, 5);
}

}  // namespace

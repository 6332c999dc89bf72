/*
 * Makes a 2x enlargement of the centre of seven frames as four phase images, each of the centre's
 * size. Each phase starts from its polyphase filter, or from the centre itself for an unblended
 * phase (0, 0). Where its strength allows, the work region (the frame less kSr7Margin on every
 * side) is then replaced by the result of an McAccumulator2X. That accumulator is fed spatial
 * candidates in slots 0 .. u - 1: pairs of centre samples symmetric about the phase position. It
 * is fed temporal candidates in slots u .. u + v - 1: pairs from frames equally far before and
 * after the centre, shifted along the found motion. A workspace keeps the gradient, smoothing and
 * per-phase images and accumulators between calls; the phases share only what they read, so they
 * may run as tasks.
 */
#include "rklib/src/multiframe/sr_7frame.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/diff_maps.h"
#include "rklib/src/multiframe/mc_accumulator.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/pair_offsets.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "rklib/src/records/pimg_copy.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// clang-format off
const SearchSet srSearchTables[3] = {
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-2, -1, 1, 2}, {-1, 1}}, {5, 4, 4, 2}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {-1, 0, 1, 2}, {0, 1}}, {6, 4, 4, 2}}},
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {-1, 1}}, {5, 4, 2, 2}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {0, 1}}, {6, 4, 2, 2}}},
    {{{{-2, -1, 0, 1, 2}, {-3, -1, 1, 3}, {-1, 1}, {}}, {5, 4, 2, 0}},
     {{{-2, -1, 0, 1, 2, 3}, {-2, 0, 1, 3}, {0, 1}, {}}, {6, 4, 2, 0}}},
};
// clang-format on

namespace {

namespace sample = prim::sample;

// frames[kHalf] is the centre, and a call is accepted only with half equal to it, so the frames 0
// .. 6 are read.
constexpr int kHalf = 3;                 // frames on each side of the centre
constexpr int kRange = 4;                // motion search range on both axes
// Compared with >=, so 0.51 itself blends and NaN does not.
constexpr float kMinStrength = 0.51f;    // a phase below it keeps its first estimate
// Balance 0.97 forms no spatial candidates and 0.03 no temporal ones; anything between forms both.
constexpr double kSpatialBelow = 0.95;   // balance below which spatial candidates are formed
constexpr double kTemporalAbove = 0.05;  // balance above which temporal candidates are formed
// A gain of 128 (balance 1.0) doubles a cost against unity.
constexpr int kUnity = 64;               // gains are in 1/64 units
constexpr float kGradientSigma = 1.2f;
constexpr int kAllLastSlot = 9999;  // finish clamps it to the last slot

// The copy sizes the destination to the source; a source without samples leaves nothing to copy.
template <class T>
void copyFrame(const PIMG<T>* src, PIMG<T>* dst) {
  const prim::Status status = copyImg(src, dst);
  // A failed copy of an empty source is not an error here.
  if (src->width > 0 && src->height > 0) checkStatus(status, MemoryException{});
}
int phaseFilterOf(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int dx, int dy) {
  return phaseFilter_8uC1(src, dst, dx, dy);
}
int phaseFilterOf(const PIMG<short>* src, PIMG<short>* dst, int dx, int dy) {
  return phaseFilter_16sC1(src, dst, dx, dy);
}
int searchMotion(const PIMG<unsigned char>* frames, const ImgSize* size, int* gx, int* gy) {
  return searchMotionSeq_8u(frames, kHalf, kSr7Margin, kSr7Margin, size, kRange, kRange, gx, gy);
}
int searchMotion(const PIMG<short>* frames, const ImgSize* size, int* gx, int* gy) {
  return searchMotionSeq_16s(frames, kHalf, kSr7Margin, kSr7Margin, size, kRange, kRange, gx, gy);
}
void sharpen(UnsharpMask* mask, PIMG<unsigned char>* frame, float gain) {
  mask->apply_8u(frame, gain, 0);
}
void sharpen(UnsharpMask* mask, PIMG<short>* frame, float gain) {
  mask->apply_16s(frame, gain, 0);
}
void smooth(PIMG<unsigned char>* img, PIMG<unsigned char>* work) {
  gauss9_8u(img, kGradientSigma, kGradientSigma, work);
}
void smooth(PIMG<short>* img, PIMG<short>* work) {
  gauss9_16s(img, kGradientSigma, kGradientSigma, work);
}

template <class Log>
void spatialMap(const PIMG<unsigned char>* R, const PIMG<unsigned char>* f, int gain, int x1, int y1, int x2, int y2,
                PIMG<unsigned char>* const work[4], Log& log) {
  diffMap2_8u(R, f, static_cast<unsigned char>(gain), kSr7Margin, kSr7Margin, x1, y1, x2, y2, work[0], work[1], work[2],
              work[3], log);
}
template <class Log>
void spatialMap(const PIMG<short>* R, const PIMG<short>* f, int gain, int x1, int y1, int x2, int y2,
                PIMG<short>* const work[4], Log& log) {
  diffMap2_16s(R, f, static_cast<short>(gain), kSr7Margin, kSr7Margin, x1, y1, x2, y2, work[0], work[1], work[2],
               work[3], log);
}
template <class Log>
void temporalMap(const PIMG<unsigned char>* R, const PIMG<unsigned char>* P, const PIMG<unsigned char>* Q, int gain,
                 int xP, int yP, int xQ, int yQ, PIMG<unsigned char>* const work[4], Log& log) {
  diffMap3_8u(R, P, Q, static_cast<unsigned char>(gain), kSr7Margin, kSr7Margin, xP, yP, xQ, yQ, work[0], work[1],
              work[2], work[3], log);
}
template <class Log>
void temporalMap(const PIMG<short>* R, const PIMG<short>* P, const PIMG<short>* Q, int gain, int xP, int yP, int xQ,
                 int yQ, PIMG<short>* const work[4], Log& log) {
  diffMap3_16s(R, P, Q, static_cast<short>(gain), kSr7Margin, kSr7Margin, xP, yP, xQ, yQ, work[0], work[1], work[2],
               work[3], log);
}

// An integer parameter narrowed as the sample type holds it: the low 8 or 16 bits.
template <class T>
T narrowed(int v) {
  using U = std::make_unsigned_t<T>;
  // Through the unsigned type, so 300 becomes 44 as an 8-bit sample and 40000 becomes -25536 as a
  // 16-bit one.
  return static_cast<T>(static_cast<U>(static_cast<unsigned>(v)));
}

// The blend's settings of one phase.
template <class T>
struct PhasePlan {
  bool blended;   // strength not below 0.51 (NaN counts as below)
  bool spatial;   // spatial candidates
  bool temporal;  // temporal candidates
  T spatialGain;
  T temporalGain;
};

template <class T>
PhasePlan<T> planPhase(float strength, float balance) {
  PhasePlan<T> plan{};
  // Blended decides only whether the accumulator runs; the phase filter is made in every case but
  // unblended (0, 0).
  plan.blended = strength >= kMinStrength;
  plan.spatial = static_cast<double>(balance) < kSpatialBelow;
  plan.temporal = static_cast<double>(balance) > kTemporalAbove;
  // At 0.5 both gains are unity; below it temporal costs grow up to twice, above it spatial ones.
  plan.spatialGain = narrowed<T>(balance > 0.5f ? prim::truncate<int>(128.f * balance) : kUnity);
  // Balance 0.75 gives a spatial gain of trunc(96.0) = 96 and a temporal gain of 64; balance 0.25
  // gives a temporal gain of 96 and a spatial gain of 64. A NaN balance fails every compare: no
  // candidates of either kind, and both gains 64.
  plan.temporalGain = narrowed<T>(balance <= 0.5f ? prim::truncate<int>(128.f * (1.f - balance)) : kUnity);
  return plan;
}

// G = avg(|f(x, y) - f(x + 1, y)|, |f(x, y) - f(x, y + 1)|) over the work region.
template <class T>
void gradientInto(const PIMG<T>* f, PIMG<T>* g) {
  for (int y = 0; y < g->height; ++y) {
    // Rows and columns are offset by the margin, so the right and lower neighbours read for the
    // last region sample still lie inside the frame.
    const T* c = f->row(kSr7Margin + y) + kSr7Margin;
    const T* below = f->row(kSr7Margin + y + 1) + kSr7Margin;
    T* out = g->row(y);
#pragma omp simd
    for (int x = 0; x < g->width; ++x)
      out[x] = sample::halfSum(sample::absDiff(c[x], c[x + 1]), sample::absDiff(c[x], below[x]));
  }
}

// A = min(rne((G - trunc(s)) / 4), trunc(2 s)), saturated to the sample range.
template <class T>
void allowanceInto(const PIMG<T>* gradient, float strength, PIMG<T>* a) {
  // Both bounds are truncated, then narrowed to the sample type.
  const T lower = narrowed<T>(prim::truncate<int>(strength));
  const T ceiling = narrowed<T>(prim::truncate<int>(2.f * strength));
  for (int y = 0; y < a->height; ++y) {
    const T* g = gradient->row(y);
    T* out = a->row(y);
#pragma omp simd
    for (int x = 0; x < a->width; ++x) {
      // With strength 2.5 (lower 2, ceiling 5), G = 13 gives rne(11 / 4) = 3. G = 30 gives 7,
      // capped to 5. For 8-bit samples a G below 2 gives a negative value, saturated to 0.
      const T v = prim::saturate<T>(prim::scaleDownLanes<std::int32_t>(int{g[x]} - int{lower}, 2));
      out[x] = v > ceiling ? ceiling : v;
    }
  }
}

template <class T>
void copyRegionInto(const PIMG<T>* src, PIMG<T>* dst, int x0, int y0) {
  // Copies the whole of src into dst at (x0, y0); dst must hold that much.
  for (int y = 0; y < src->height; ++y) std::copy(src->row(y), src->row(y) + src->width, dst->row(y0 + y) + x0);
}

}  // namespace

template <class T>
struct Sr7FrameWorkspace<T>::Images {
  // What one phase blends with: the candidate images (cost, value, payload, scratch) and its accumulator.
  struct Phase {
    PIMG<T> work[4] = {};
    std::unique_ptr<McAccumulator2X<T>> acc;

    // Covers the four blocks to w x h and views them at that size, so a larger earlier block is
    // reused.
    void prepare(int w, int h, int count, bool confidence) {
      for (int i = 0; i < 4; ++i) {
        coverWork(blocks[i].get(), w, h);
        work[i] = workView(*blocks[i], w, h);
      }
      // The accumulator is kept only when the slot count and the confidence setting match and it
      // refits to the new size.
      if (acc && acc->count() == count && confidence == confidenceFlag && acc->refit(w, h, kSr7Margin, kSr7Margin))
        return;
      // Releasing the old accumulator first means the old one and the new one are never held
      // together.
      acc.reset();
      acc = std::make_unique<McAccumulator2X<T>>(w, h, kSr7Margin, kSr7Margin, count, true, confidence);
      confidenceFlag = confidence;
    }

   private:
    ScopedImg<PIMG<T>> blocks[4];
    bool confidenceFlag = false;
  };

  // One sharpener is used for the seven frames in turn, before any phase runs, so it is never
  // shared between tasks.
  UnsharpMask sharpener;
  PIMG<T> gradient = {}, smoothing = {};
  Phase phases[4];

  // Must run before gradientInto and smooth, which write through these views.
  void prepare(int w, int h) {
    coverWork(gradientBlock.get(), w, h);
    coverWork(smoothingBlock.get(), w, h);
    gradient = workView(*gradientBlock, w, h);
    smoothing = workView(*smoothingBlock, w, h);
  }

 private:
  ScopedImg<PIMG<T>> gradientBlock, smoothingBlock;
};

template <class T>
Sr7FrameWorkspace<T>::Sr7FrameWorkspace() : images_(std::make_unique<Images>()) {}
template <class T>
Sr7FrameWorkspace<T>::~Sr7FrameWorkspace() = default;

template class Sr7FrameWorkspace<unsigned char>;
template class Sr7FrameWorkspace<short>;

namespace {

// Runs phase(k) for the four phases: as tasks when `spread` (inside a parallel region, so that idle threads of the
// team take them), else one after the other on the calling thread. The first exception is carried out.
template <class Phase>
void runPhases(bool spread, Phase&& phase) {
  // Without spreading, the phases run in order 0 .. 3.
  if (!spread) {
    for (int k = 0; k < 4; ++k) phase(k);
    return;
  }
  runTeamTasks(4, phase);
}

template <class T, class Log>
int sr2X7Frame(PIMG<T>* frames, int half, PIMG<T>* dst00, PIMG<T>* dst10, PIMG<T>* dst01, PIMG<T>* dst11,
               const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
               const float balance[4], int confidence, Log& log, typename Sr7FrameWorkspace<T>::Images& ws) {
  PIMG<T>* const results[4] = {dst00, dst10, dst01, dst11};
  // Returns before anything is written, so the outputs keep what they held.
  if (half < 0) return 0;
  PIMG<T>* const f = &frames[half];
  const int w = f->width - 2 * kSr7Margin, h = f->height - 2 * kSr7Margin;
  const int u = slotCounts[0], v = slotCounts[1];
  // The work region must be at least 2 x 2, both slot kinds must have a slot, and their total must
  // fit the accumulator.
  bool accepted = w >= 2 && h >= 2 && u >= 1 && v >= 1 && u + v <= McAccumulator2X<T>::kMaxCount && half == kHalf;
  // Every frame is read over the centre's size.
  for (int i = 0; accepted && i <= 2 * kHalf; ++i) accepted = holds(&frames[i], f->width, f->height);
  if (!accepted) {
    // Not accepted: all four outputs become copies of the centre, and the result is 0.
    for (PIMG<T>* r : results) copyFrame(f, r);
    return 0;
  }

  PhasePlan<T> plans[4];
  bool anyBlended = false, anyTemporal = false;
  for (int k = 0; k < 4; ++k) {
    plans[k] = planPhase<T>(strength[k], balance[k]);
    anyBlended = anyBlended || plans[k].blended;
    anyTemporal = anyTemporal || plans[k].temporal;
  }
  if (!anyBlended) {
    // k = 1, 2, 3 give phases (1, 0), (0, 1) and (1, 1) from the low and high bits; the result is
    // 1 although nothing is blended.
    for (int k = 1; k < 4; ++k) phaseFilterOf(f, results[k], k & 1, k >> 1);
    copyFrame(f, dst00);
    return 1;
  }

  // The motion is found on the frames as they came; the candidates are formed on the sharpened ones.
  const ImgSize region = makeSize(w, h);
  int gx = 0, gy = 0;
  // Without temporal candidates the motion stays (0, 0), and the search set is chosen for no
  // motion.
  if (anyTemporal) searchMotion(frames, &region, &gx, &gy);
  // The frames are sharpened where they lie, after the motion search and before the gradient, so
  // the caller's frames come back sharpened.
  for (int i = 0; i <= 2 * kHalf; ++i) sharpen(&ws.sharpener, &frames[i], lumaGain);
  // Each set holds two rows of offset lists by frame distance, with counts. The lists of one row
  // are symmetric about 0 (for example -2 .. 2), those of the other about 0.5 (for example -2 ..
  // 3); the later sets have fewer offsets at greater distances.
  const SearchSet& set = srSearchTables[searchSetFor(gx, gy)];

  ws.prepare(w, h);
  PIMG<T>* const gradient = &ws.gradient;
  // Taken on the sharpened centre; it feeds the allowance of the half-sample phases.
  gradientInto(f, gradient);
  smooth(gradient, &ws.smoothing);

  // The phases share only what they read (the frames, the gradient); each blends with its own images.
  const auto phase = [&](int k) {
    const int px = k & 1, py = k >> 1;
    PIMG<T>* const result = results[k];
    const PhasePlan<T>& plan = plans[k];
    // An unblended phase (0, 0) is the centre itself rather than its filter.
    if (k == 0 && !plan.blended) {
      copyFrame(f, result);
      return;
    }
    phaseFilterOf(f, result, px, py);
    if (!plan.blended) return;

    auto& part = ws.phases[k];
    // The accumulator holds u + v slots: spatial slots first, then temporal.
    part.prepare(w, h, u + v, confidence != 0);
    PIMG<T>* const work[4] = {&part.work[0], &part.work[1], &part.work[2], &part.work[3]};
    PIMG<T>* const cost = work[0];
    PIMG<T>* const value = work[1];
    PIMG<T>* const payload = work[2];
    McAccumulator2X<T>& acc = *part.acc;
    if (plan.spatial) {
      const PairList& pairs = pairOffsets[k];
      for (int i = 0; i < pairs.count; ++i) {
        const int ox = pairs.ox[i], oy = pairs.oy[i];
        // The pair sits at offsets (ox, oy) and (px - ox, py - oy) from the margin, whose midpoint
        // is the phase position: for px = 1 and ox = 0, columns 0 and 1 about 0.5.
        spatialMap(result, f, plan.spatialGain, kSr7Margin + ox, kSr7Margin + oy, kSr7Margin + px - ox,
                   kSr7Margin + py - oy, work, log);
        // Each spatial map is inserted at once, because the next pair overwrites cost, value and
        // payload.
        acc.insert(cost, value, payload, 0, u - 1, log);
      }
    }
    if (plan.temporal) {
      for (int i = 1; i <= kHalf; ++i) {
        const PIMG<T>* P = &frames[kHalf - i];
        const PIMG<T>* Q = &frames[kHalf + i];
        // The odd rows serve an axis at a half-sample position, so each pair stays symmetric about
        // it. Phase (1, 1) at distance 1 in set 0 forms 6 x 6 = 36 candidates, phase (0, 0) forms
        // 5 x 5 = 25.
        const SearchRows& xs = px == 1 ? set.odd : set.even;
        const SearchRows& ys = py == 1 ? set.odd : set.even;
        for (int a = 0; a < xs.counts[i - 1]; ++a)
          for (int b = 0; b < ys.counts[i - 1]; ++b) {
            const int ox = xs.offsets[i - 1][a], oy = ys.offsets[i - 1][b];
            // Frame P, i before the centre, moves back by i times the motion, and Q moves forward
            // by the same. With gx = 1, i = 2, px = 1 and ox = 0, P reads at column -2 and Q at
            // column 3, whose midpoint is 0.5.
            temporalMap(result, P, Q, plan.temporalGain, kSr7Margin + ox - i * gx, kSr7Margin + oy - i * gy,
                        kSr7Margin + px - ox + i * gx, kSr7Margin + py - oy + i * gy, work, log);
            acc.insert(cost, value, payload, u, u + v - 1, log);
          }
      }
    }
    const PIMG<T>* base = nullptr;
    if (k != 0) {
      // Overwrites payload only after every candidate has been inserted; phase (0, 0) finishes
      // without an allowance.
      allowanceInto(gradient, strength[k], payload);
      base = payload;
    }
    // The last slot given as 9999 takes in every slot.
    acc.finish(strength[k], prior[k], result, base, 0, kAllLastSlot);
    // With confidence set, the work region of the output holds the accumulator's confidence map in
    // place of the blend.
    if (confidence != 0) copyRegionInto(acc.confidenceMap(), result, kSr7Margin, kSr7Margin);
  };
  // A candidate log sees the candidates in phase order.
  runPhases(!Log::kRecords && omp_in_parallel(), phase);
  return 1;
}

// A call without the caller's workspace: one of its own.
template <class T, class Log>
int sr2X7Frame(PIMG<T>* frames, int half, PIMG<T>* dst00, PIMG<T>* dst10, PIMG<T>* dst01, PIMG<T>* dst11,
               const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
               const float balance[4], int confidence, Log& log) {
  // A fresh workspace per call: every image and accumulator is allocated anew.
  typename Sr7FrameWorkspace<T>::Images own;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log, own);
}

}  // namespace

// These four entry points log no candidates; the two without a workspace allocate one per call.
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}

// Reusing the caller's workspace keeps its images and accumulators when sizes and slot counts
// allow.
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence,
                     Sr7FrameWorkspace<short>& workspace) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log, workspace.images());
}
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence,
                    Sr7FrameWorkspace<unsigned char>& workspace) {
  NoCandidateLog log;
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log, workspace.images());
}

// A logging call runs its phases in order and always with a workspace of its own.
template <class Log>
int sr_2X_7Frame_16s(PIMG<short>* frames, int half, PIMG<short>* dst00, PIMG<short>* dst10, PIMG<short>* dst01,
                     PIMG<short>* dst11, const float strength[4], float lumaGain, const float prior[4],
                     const int slotCounts[2], const float balance[4], int confidence, Log& log) {
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}
template <class Log>
int sr_2X_7Frame_8u(PIMG<unsigned char>* frames, int half, PIMG<unsigned char>* dst00, PIMG<unsigned char>* dst10,
                    PIMG<unsigned char>* dst01, PIMG<unsigned char>* dst11, const float strength[4], float lumaGain,
                    const float prior[4], const int slotCounts[2], const float balance[4], int confidence, Log& log) {
  return sr2X7Frame(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, slotCounts, balance,
                    confidence, log);
}

// Only CandidateRecorder is instantiated as a log for callers outside.
template int sr_2X_7Frame_16s<CandidateRecorder>(PIMG<short>*, int, PIMG<short>*, PIMG<short>*, PIMG<short>*,
                                                 PIMG<short>*, const float[4], float, const float[4], const int[2],
                                                 const float[4], int, CandidateRecorder&);
template int sr_2X_7Frame_8u<CandidateRecorder>(PIMG<unsigned char>*, int, PIMG<unsigned char>*, PIMG<unsigned char>*,
                                                PIMG<unsigned char>*, PIMG<unsigned char>*, const float[4], float,
                                                const float[4], const int[2], const float[4], int, CandidateRecorder&);

}  // namespace rklib

/*
 * Enlarges the centre of 2·half+1 Y, Cb, Cr frames into four 2x phase images. sr2xN checks the
 * inputs and falls back to copies when it refuses them, then turns each phase's parameters into a
 * PhasePlan. It searches one global motion only when some phase wants temporal candidates, and
 * sharpens every frame's luma in place. An Enlarger then fills a McAccumulator per blended phase
 * with spatial and temporal pair maps and blends them over the phase filter's estimate. Its cost,
 * candidate, payload and scratch images are shared by every insertion, so each pair map must be
 * inserted before the next is formed. maskedBlockCopy_8uC3 restores out-of-band block pixels from
 * a source.
 */
#include "rklib/src/multiframe/sr_nframe.h"

#include <algorithm>
#include <cstdint>

#include "prim/arith/arith.h"
#include "prim/arith/sample_arith.h"
#include "prim/compare/compare.h"
#include "prim/core/saturate.h"
#include "prim/threshold/threshold.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/diff_maps.h"
#include "rklib/src/multiframe/kernel_args.h"
#include "rklib/src/multiframe/mc_accumulator.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/pair_offsets.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "rklib/src/multiframe/unsharp_mask.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

// Up to 4 frames on each side of the centre, so at most 9 frames in all.
constexpr int kMaxHalf = 4;
// Upper limit for u + v, the accumulator's total slot count.
constexpr int kMaxSlots = 12;
constexpr int kRange = 4;                // motion search range per frame step, both axes
constexpr float kBlendFrom = 0.51f;      // a phase is blended from this strength on
constexpr double kTemporalAbove = 0.05;  // balance above it: temporal candidates
constexpr double kSpatialBelow = 0.95;   // balance below it: spatial candidates
constexpr float kGradientSigma = 1.2f;
constexpr int kLastSlot = 9999;  // the finish clamps it to the last slot

// What one phase does, from its parameters.
struct PhasePlan {
  // Set from strength alone; spatial and temporal come from balance alone, and both may hold at
  // once (0.05 < balance < 0.95).
  bool blend = false;
  bool spatial = false, temporal = false;
  // Only one of the two luma gains leaves 64 for a given balance: the spatial one above 0.5, the
  // temporal one at or below it.
  u8 chromaGain = 0, spatialGain = 64, temporalGain = 64;
};

// Example: strength 0.6, chromaWeight 1, balance 0.7 gives blend, temporal and spatial, chromaGain
// 64, spatialGain trunc(89.6) = 89 and temporalGain 64. A NaN balance fails every compare: no
// candidates of either kind, both gains 64.
PhasePlan planPhase(float strength, float chromaWeight, float balance) {
  PhasePlan p;
  p.blend = strength >= kBlendFrom;  // NaN keeps the first estimate
  p.temporal = static_cast<double>(balance) > kTemporalAbove;
  p.spatial = static_cast<double>(balance) < kSpatialBelow;
  p.chromaGain = prim::truncate<u8>(chromaWeight * 64.f);
  if (balance > 0.5f) p.spatialGain = prim::truncate<u8>(balance * 128.f);
  if (balance <= 0.5f) p.temporalGain = prim::truncate<u8>((1.f - balance) * 128.f);
  return p;
}

// G = rne((|Y(x, y) - Y(x + 1, y)| + |Y(x, y) - Y(x, y + 1)|) / 2) over the region at (x0, y0) of a frame's luma.
void gradientInto(const Frame8* frame, int x0, int y0, Plane8* g) {
  using namespace prim::sample;
  // Reads columns up to x0 + width and rows up to y0 + height, one past the region on the right
  // and below, which the margin supplies.
  const PlaneAt<const u8> at = planeAt(frame, 0, x0, y0), below = planeAt(frame, 0, x0, y0 + 1);
  for (int y = 0; y < g->height; ++y) {
    const u8 *c = at.row(y), *d = below.row(y);
    u8* out = g->row(y);
#pragma omp simd
    // Example: c[x] = 10, c[x + 1] = 14, d[x] = 5 gives |−4| = 4 and 5, so out = rne(9 / 2) = 4
    // (the tie goes to even).
    for (int x = 0; x < g->width; ++x) out[x] = halfSum<u8>(absDiff<u8>(c[x], c[x + 1]), absDiff<u8>(c[x], d[x]));
  }
}

// A = min(rne(max(G - trunc(s), 0) / 4), trunc(2 s)), the constants held to 255.
void allowanceInto(const Plane8* g, float strength, Plane8* a) {
  const prim::Size size{g->width, g->height};
  // The prim calls below work in place on a, so G is copied in first and the gradient image stays
  // intact for writeGradient.
  copyPlane(planeAt(g, 0, 0), outAt(a), g->width, g->height);
  // Saturating subtract with the scaling that yields the rne(... / 4) of the formula. Example: G =
  // 30 and s = 2.5 give rne((30 − 2) / 4) = 7.
  checkStatus(prim::subC(a->data, a->step, prim::truncate<u8>(strength), a->data, a->step, size, 1, 2),
              MemoryException{});
  // Caps at trunc(2 s): with s = 2.5 the 7 above becomes 5. Failures of either call throw
  // MemoryException.
  checkStatus(prim::thresholdAbove(a->data, a->step, a->data, a->step, size, prim::truncate<u8>(2.f * strength)),
              MemoryException{});
}

// A w x h plane written into plane p of a phase image at (x0, y0).
void writePlane(const Plane8* src, Frame8* dst, int p, int x0, int y0) {
  // The destination's position is its row y0 of plane p shifted x0 samples, with the phase image's
  // own step.
  copyPlane(planeAt(src, 0, 0), PlaneAt<u8>{dst->row(p, y0) + x0, dst->step}, src->width, src->height);
}

// Per-phase arrays of 4 sigmas, read only by the weighted maps; both are null in the unweighted
// entry points.
struct Sigmas {
  const float* spatial;
  const float* temporal;
};

// Holds everything one sr2xN call needs to blend phases: the frame set, slot counts, region-sized
// work images and the accumulator. setMotion and gradient must run before blend.
template <bool kWeighted, class Log>
class Enlarger {
 public:
  // The accumulator spans the w x h region at the margin with u + v slots and the payload flag
  // set; confidence decides whether it keeps a confidence map.
  Enlarger(Frame8* frames, int half, int w, int h, int u, int v, bool confidence, Sigmas sigmas, Log& log)
      : frames_(frames),
        centre_(&frames[half]),
        half_(half),
        w_(w),
        h_(h),
        u_(u),
        v_(v),
        sigmas_(sigmas),
        acc_(w, h, kSrNMargin, kSrNMargin, u + v, true, confidence),
        log_(log) {
    // candidate_ has three planes because a pair map yields a full Y, Cb, Cr candidate; the
    // single-plane images hold cost, payload, scratch and G.
    allocImg3_8u(candidate_.get(), w, h);
    for (ScopedImg<Plane8>* img : {&cost_, &scratch_, &payload_, &gradient_}) allocImg_8u(img->get(), w, h);
  }

  void setMotion(int gx, int gy) {
    gx_ = gx;
    gy_ = gy;
    // The search set depends on the global motion and gives, per frame distance, the x and y
    // offsets tried by temporalCandidates.
    set_ = &srSearchTables[searchSetFor(gx, gy)];
  }

  // G of the sharpened centre, smoothed (the payload image as the Gaussian's work image).
  void gradient() {
    // Reads the centre after sharpening, because sr2xN calls this after UnsharpMask.
    gradientInto(centre_, kSrNMargin, kSrNMargin, gradient_.get());
    // payload_ only serves as work here; the first pair map of any blend overwrites it.
    gauss9_8u(gradient_.get(), kGradientSigma, kGradientSigma, payload_.get());
  }

  // The blend of phase k = (px, py) over its first estimate in target; the allowance on the half-sample phases.
  void blend(int k, const PhasePlan& plan, float strength, float prior, Frame8* target) {
    // Bit 0 of k is the x phase and bit 1 the y phase: k = 2 gives px = 0, py = 1.
    const int px = k & 1, py = k >> 1;
    // Cleared per phase, so candidates of an earlier phase never enter this one's blend.
    acc_.emptySlots();
    if (plan.spatial) spatialCandidates(k, px, py, plan, target);
    if (plan.temporal) temporalCandidates(k, px, py, plan, target);
    const Plane8* base = nullptr;
    // Phase (0, 0) lies on whole samples and gets no allowance (base stays null).
    if (k != 0) {
      // payload_ is free again once every candidate is inserted, so it can hold A for finish.
      allowanceInto(gradient_.get(), strength, payload_.get());
      base = payload_.get();
    }
    // The estimate already in target (its phase filter) is the prior that the slots are blended
    // over.
    acc_.finish(strength, prior, target, base, 0, kLastSlot);
  }

  // Confidence goes to plane 2 and G to plane 1, over the same region the blend wrote.
  void writeConfidence(Frame8* target) { writePlane(acc_.confidenceMap(), target, 2, kSrNMargin, kSrNMargin); }
  void writeGradient(Frame8* target) { writePlane(gradient_.get(), target, 1, kSrNMargin, kSrNMargin); }

 private:
  // Pairs of centre samples symmetric about the output sample, into slots 0 .. u - 1.
  void spatialCandidates(int k, int px, int py, const PhasePlan& plan, const Frame8* target) {
    const PairList& pairs = pairOffsets[k];
    for (int j = 0; j < pairs.count; ++j) {
      // The two samples lie at m + ox and m + px − ox, summing to 2 m + px, so their midpoint m +
      // px / 2 is the output sample. Example: px = 1, ox = 0 uses m and m + 1.
      const int ox = pairs.ox[j], oy = pairs.oy[j], m = kSrNMargin;
      if constexpr (kWeighted)
        diffMap2G_8uP3(target, centre_, sigmas_.spatial[k], plan.chromaGain, plan.spatialGain, m, m, m + ox, m + oy,
                       m + px - ox, m + py - oy, cost_.get(), candidate_.get(), payload_.get(), scratch_.get(), log_);
      else
        diffMap2_8uP3(target, centre_, plan.chromaGain, plan.spatialGain, m, m, m + ox, m + oy, m + px - ox,
                      m + py - oy, cost_.get(), candidate_.get(), payload_.get(), scratch_.get(), log_);
      // Spatial candidates compete only among slots 0 .. u − 1.
      acc_.insert(cost_.get(), candidate_.get(), payload_.get(), 0, u_ - 1, log_);
    }
  }

  // Pairs of frames half -+ pos symmetric about the motion-compensated output sample, into slots u .. u + v - 1:
  // by ascending distance, then x offset, then y offset.
  void temporalCandidates(int k, int px, int py, const PhasePlan& plan, const Frame8* target) {
    // A half-sample axis (phase 1) takes the odd offset list, a whole-sample axis the even one.
    const SearchRows& xs = px == 1 ? set_->odd : set_->even;
    const SearchRows& ys = py == 1 ? set_->odd : set_->even;
    for (int pos = 1; pos <= half_; ++pos) {
      // Frames pos steps before and after the centre form one pair.
      const Frame8 *earlier = &frames_[half_ - pos], *later = &frames_[half_ + pos];
      // The global motion is taken per frame step and scaled by distance: gx = 1 at pos = 2 shifts
      // by 2.
      const int mx = pos * gx_, my = pos * gy_, m = kSrNMargin;
      for (int i = 0; i < xs.counts[pos - 1]; ++i)
        for (int j = 0; j < ys.counts[pos - 1]; ++j) {
          // The earlier sample sits at ox − mx and the later one at px − ox + mx; the sum is again
          // px, so the pair stays symmetric about the output sample after motion compensation.
          const int ox = xs.offsets[pos - 1][i], oy = ys.offsets[pos - 1][j];
          if constexpr (kWeighted)
            diffMap3G_8uP3(target, earlier, later, sigmas_.temporal[k], plan.chromaGain, plan.temporalGain, m, m,
                           m + ox - mx, m + oy - my, m + px - ox + mx, m + py - oy + my, cost_.get(), candidate_.get(),
                           payload_.get(), scratch_.get(), log_);
          else
            diffMap3_8uP3(target, earlier, later, plan.chromaGain, plan.temporalGain, m, m, m + ox - mx, m + oy - my,
                          m + px - ox + mx, m + py - oy + my, cost_.get(), candidate_.get(), payload_.get(),
                          scratch_.get(), log_);
          // Temporal candidates compete only among slots u .. u + v − 1.
          acc_.insert(cost_.get(), candidate_.get(), payload_.get(), u_, u_ + v_ - 1, log_);
        }
    }
  }

  Frame8* frames_;
  const Frame8* centre_;
  int half_, w_, h_, u_, v_;
  Sigmas sigmas_;
  int gx_ = 0, gy_ = 0;
  // Points at table 0 until setMotion picks the set for the searched motion.
  const SearchSet* set_ = &srSearchTables[0];
  McAccumulator acc_;
  ScopedImg<Frame8> candidate_;
  ScopedImg<Plane8> cost_, scratch_, payload_, gradient_;
  Log& log_;
};

// Order matters: validate, plan, search motion on unsharpened frames, sharpen, take G, then make
// each phase. The returned 1 or 0 tells whether the phases were made or the input refused.
template <bool kWeighted, class Log>
int sr2xN(Frame8* frames, int half, Frame8* dst00, Frame8* dst10, Frame8* dst01, Frame8* dst11, const float* strength,
          float lumaGain, const float* prior, const float* chromaWeight, const int* slotCounts, const float* balance,
          Sigmas sigmas, int confidence, Log& log) {
  // Phase index k = px + 2 py, matching the bit decoding in Enlarger::blend.
  Frame8* const dst[4] = {dst00, dst10, dst01, dst11};
  // These refusals return before anything is written.
  if (frames == nullptr || half < 0) return 0;
  for (const Frame8* d : dst)
    if (d == nullptr) return 0;
  Frame8* centre = &frames[half];
  if (!wellFormed(centre)) return 0;

  const int width = centre->width, height = centre->height;
  // Computed in long long so a narrow centre gives a negative width rather than overflowing.
  const long long w = static_cast<long long>(width) - 2 * kSrNMargin;
  const long long h = static_cast<long long>(height) - 2 * kSrNMargin;
  const bool arrays = strength != nullptr && prior != nullptr && chromaWeight != nullptr && slotCounts != nullptr &&
                      balance != nullptr && (!kWeighted || (sigmas.spatial != nullptr && sigmas.temporal != nullptr));
  // slotCounts is read only once every parameter array is known to be present.
  const long long u = arrays ? slotCounts[0] : 0, v = arrays ? slotCounts[1] : 0;
  bool accepted = arrays && w >= 2 && h >= 2 && u >= 1 && v >= 1 && u + v <= kMaxSlots && half <= kMaxHalf;
  // Every frame from 0 to 2 half must cover the centre's size, or matching could read outside it.
  for (int f = 0; accepted && f <= 2 * half; ++f) accepted = covers(&frames[f], width, height);
  for (const Frame8* d : dst) accepted = accepted && covers(d, width, height);
  if (!accepted) {
    // The copy is made before any sharpening, so it is the unsharpened centre.
    for (Frame8* d : dst) checkStatus(copyImg_8u_P3(centre, d), MemoryException{});
    return 0;
  }

  PhasePlan plan[4];
  for (int k = 0; k < 4; ++k) plan[k] = planPhase(strength[k], chromaWeight[k], balance[k]);
  // Without a blended phase neither motion search nor sharpening runs, and the frames stay
  // untouched.
  if (std::none_of(plan, plan + 4, [](const PhasePlan& p) { return p.blend; })) {
    checkStatus(copyImg_8u_P3(centre, dst00), MemoryException{});
    for (int k = 1; k < 4; ++k) phaseFilter_8uC3(centre, dst[k], k & 1, k >> 1);
    return 1;
  }

  int gx = 0, gy = 0;
  // Motion is searched on the unsharpened frames; (0, 0) stays when no phase wants temporal
  // candidates.
  if (std::any_of(plan, plan + 4, [](const PhasePlan& p) { return p.temporal; })) {
    const ImgSize size = makeSize(static_cast<int>(w), static_cast<int>(h));
    searchMotionSeq_8uP3(frames, half, kSrNMargin, kSrNMargin, &size, kRange, kRange, &gx, &gy);
  }
  {
    // Only luma gets lumaGain; both chroma gains are 1. The frames are changed in place for every
    // later step.
    UnsharpMask sharpen;
    const float gains[3] = {lumaGain, 1.f, 1.f};
    for (int f = 0; f <= 2 * half; ++f) sharpen.apply_8uP3(&frames[f], gains, 0);
  }

  Enlarger<kWeighted, Log> enlarger(frames, half, static_cast<int>(w), static_cast<int>(h), static_cast<int>(u),
                                    static_cast<int>(v), confidence != 0, sigmas, log);
  enlarger.setMotion(gx, gy);
  enlarger.gradient();
  for (int k = 0; k < 4; ++k) {
    // An unblended phase (0, 0) is the sharpened centre, since the centre was sharpened above.
    if (k == 0 && !plan[0].blend) {
      checkStatus(copyImg_8u_P3(centre, dst00), MemoryException{});
      continue;
    }
    // The phase filter gives the first estimate, and blend reads it back as its prior.
    phaseFilter_8uC3(centre, dst[k], k & 1, k >> 1);
    // An unblended half-sample phase keeps only its phase filter.
    if (!plan[k].blend) continue;
    enlarger.blend(k, plan[k], strength[k], prior[k], dst[k]);
    // Written right after the phase's blend, while the accumulator still holds that phase's map.
    if (confidence != 0) enlarger.writeConfidence(dst[k]);
  }
  if (confidence != 0)
    for (int k = 3; k >= 0; --k) enlarger.writeGradient(dst[k]);
  return 1;
}

}  // namespace

// Entry point without candidate recording: a NoCandidateLog and null sigmas.
int sr_2X_NFrameYCbCr(Frame8* frames, int half, Frame8* dst00, Frame8* dst10, Frame8* dst01, Frame8* dst11,
                      const float strength[4], float lumaGain, const float prior[4], const float chromaWeight[4],
                      const int slotCounts[2], const float balance[4], int confidence) {
  NoCandidateLog log;
  return sr2xN<false>(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, chromaWeight, slotCounts,
                      balance, Sigmas{nullptr, nullptr}, confidence, log);
}

int sr_2X_NFrameYCbCrW(Frame8* frames, int half, Frame8* dst00, Frame8* dst10, Frame8* dst01, Frame8* dst11,
                       const float strength[4], float lumaGain, const float prior[4], const float chromaWeight[4],
                       const int slotCounts[2], const float balance[4], const float spatialSigma[4],
                       const float temporalSigma[4], int confidence) {
  NoCandidateLog log;
  return sr2xN<true>(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, chromaWeight, slotCounts,
                     balance, Sigmas{spatialSigma, temporalSigma}, confidence, log);
}

// The Log variants forward the caller's log so that each candidate is recorded.
template <class Log>
int sr_2X_NFrameYCbCr(Frame8* frames, int half, Frame8* dst00, Frame8* dst10, Frame8* dst01, Frame8* dst11,
                      const float strength[4], float lumaGain, const float prior[4], const float chromaWeight[4],
                      const int slotCounts[2], const float balance[4], int confidence, Log& log) {
  return sr2xN<false>(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, chromaWeight, slotCounts,
                      balance, Sigmas{nullptr, nullptr}, confidence, log);
}

template <class Log>
int sr_2X_NFrameYCbCrW(Frame8* frames, int half, Frame8* dst00, Frame8* dst10, Frame8* dst01, Frame8* dst11,
                       const float strength[4], float lumaGain, const float prior[4], const float chromaWeight[4],
                       const int slotCounts[2], const float balance[4], const float spatialSigma[4],
                       const float temporalSigma[4], int confidence, Log& log) {
  return sr2xN<true>(frames, half, dst00, dst10, dst01, dst11, strength, lumaGain, prior, chromaWeight, slotCounts,
                     balance, Sigmas{spatialSigma, temporalSigma}, confidence, log);
}

// Explicit instantiations for CandidateRecorder, matching the extern declarations in the header.
template int sr_2X_NFrameYCbCr<CandidateRecorder>(Frame8*, int, Frame8*, Frame8*, Frame8*, Frame8*, const float[4],
                                                  float, const float[4], const float[4], const int[2], const float[4],
                                                  int, CandidateRecorder&);
template int sr_2X_NFrameYCbCrW<CandidateRecorder>(Frame8*, int, Frame8*, Frame8*, Frame8*, Frame8*, const float[4],
                                                   float, const float[4], const float[4], const int[2], const float[4],
                                                   const float[4], const float[4], int, CandidateRecorder&);

int maskedBlockCopy_8uC3(const Frame8* source, Frame8* destination, int x, int y, const Frame8* lower,
                         const Frame8* upper, Plane8* mask) {
  if (source == nullptr || destination == nullptr || lower == nullptr || upper == nullptr || mask == nullptr)
    return prim::kNullPtr;
  // Each of the three planes of every frame record must be present.
  for (const Frame8* img : {source, static_cast<const Frame8*>(destination), lower, upper})
    for (int p = 0; p < 3; ++p)
      if (img->data[p] == nullptr) return prim::kNullPtr;
  if (mask->data == nullptr) return prim::kNullPtr;
  // The block takes lower's size, so lower fits it by construction.
  const int w = lower->width, h = lower->height;
  if (w <= 0 || h <= 0) return prim::kSizeErr;
  const bool fits = windowInside(source, x, y, w, h) && windowInside(destination, x, y, w, h) &&
                    windowInside(upper, 0, 0, w, h) && windowInside(mask, 0, 0, w, h);
  if (!fits) return prim::kSizeErr;

  const prim::Size size{w, h};
  // Luma of the destination block, compared against each band's luma plane.
  const u8* dstY = destination->row(0, y) + x;
  prim::Status status = prim::kOk;
  // upper runs first with "greater" and lower second with "less"; the second comparison reads the
  // destination after the first copy.
  for (const auto& [band, op] : {std::pair{upper, prim::CmpOp::kGreater}, std::pair{lower, prim::CmpOp::kLess}}) {
    // The comparison fills mask with 255 or 0 per sample, and a failed compare throws.
    checkStatus(prim::compare(dstY, destination->step, band->data[0], band->step, mask->data, mask->step, size, op),
                MemoryException{});
    // The same mask drives the copy of all three planes, so a pixel's Y, Cb and Cr are replaced
    // together.
    for (int p = 0; p < 3; ++p)
      status = prim::copyMasked(source->row(p, y) + x, source->step, destination->row(p, y) + x, destination->step,
                                size, mask->data, mask->step);
  }
  return status;
}

}  // namespace rklib

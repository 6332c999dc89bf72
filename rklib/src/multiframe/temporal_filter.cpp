/*
 * Filters the centre of 2·half+1 Y, Cb, Cr frames over time, in 8-bit and 16-bit forms that share
 * one template; Depth<T> supplies the parts that differ. temporalFilter copies the centre into dst
 * and searches one displacement per frame. It then turns every frame in place into its detail
 * image, keeping the smoothed centre. For each other frame and each of 25 shifts it scores the
 * candidate against the centre's detail, less an activity allowance, smooths the cost and keeps
 * the K cheapest per sample in SortedSlots. blend weighs the kept candidates by a cost-to-weight
 * table plus the prior and adds the smooth part back.
 */
#include "rklib/src/multiframe/temporal_filter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/multiframe/diff_maps.h"
#include "rklib/src/multiframe/kernel_support.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/weight_tables.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

namespace ops = prim::sample;

constexpr int kMargin = kTemporalMargin;
// Nine frames at most, so half may be 0 .. 4.
constexpr int kMaxFrames = 9;
// 5 x 5 = 25 shifted candidates per non-centre frame.
constexpr int kShift = 2;        // candidate shifts -2 .. 2 on each axis
constexpr int kSearchRange = 4;  // global displacement -4 .. 4 on each axis
constexpr float kDetailSigma = 5.0f;
constexpr float kCostSigma = 3.0f;

// What differs between the 8-bit and the 16-bit filter.
template <class T>
struct Depth;
template <>
struct Depth<std::uint8_t> {
  // temporalFilter returns the plain centre copy when strength is below this (or NaN).
  static constexpr float kThreshold = 0.50001f;
  // Scales the prior into a slot weight: w0 = kFullWeight · prior.
  static constexpr float kFullWeight = 255.f;
  static constexpr float kDetailScale = 2.0f;  // the detail images hold half the difference, offset by 127
  // Fills dx, dy with one displacement per frame index.
  static int search(const PIMG3<std::uint8_t>* frames, int half, const ImgSize* size, int dx[], int dy[]) {
    return searchMotionEach_8uP3(frames, half, kMargin, kMargin, size, kSearchRange, kSearchRange, dx, dy);
  }
  static void gauss(PIMG<std::uint8_t>* img, float sigma, PIMG<std::uint8_t>* work) {
    gauss9_8u(img, sigma, sigma, work);
  }
  static void gauss3(PIMG3<std::uint8_t>* img, const float sigma[3], PIMG<std::uint8_t>* work) {
    gauss9_8uP3(img, sigma, sigma, work);
  }
  // clamp(rne((f - g) / 2) + 127, 0, 255)
  static std::uint8_t detail(std::uint8_t f, std::uint8_t g) {
    // Example: f = 200, g = 100 gives rne(100 / 2) + 127 = 177, and f = 0, g = 255 gives −128 +
    // 127 = −1, clamped to 0.
    return prim::saturate<std::uint8_t>(prim::scaleDownLanes<std::int32_t>(int{f} - int{g}, 1) + 127);
  }
  static void activity(const PIMG3<std::uint8_t>* centre, PIMG<std::uint8_t>* g) {
    activityMap_8u(centre, kMargin, kMargin, g, nullptr, nullptr);
  }
  // (A R + S) - 254 with R = 2 / total: the halving and the offset 127 of the detail images undone.
  static std::uint8_t result(float a, float r, std::uint8_t smooth) {
    float v = a * r;
    v = v + static_cast<float>(smooth);
    v = v - 254.f;
    return prim::saturateFloat<std::uint8_t>(v);
  }
};
template <>
struct Depth<short> {
  static constexpr float kThreshold = 64.00128f;
  static constexpr float kFullWeight = 32767.f;
  static constexpr float kDetailScale = 1.0f;
  static int search(const PIMG3<short>* frames, int half, const ImgSize* size, int dx[], int dy[]) {
    return searchMotionEach_16sP3(frames, half, kMargin, kMargin, size, kSearchRange, kSearchRange, dx, dy);
  }
  static void gauss(PIMG<short>* img, float sigma, PIMG<short>* work) { gauss9_16s(img, sigma, sigma, work); }
  static void gauss3(PIMG3<short>* img, const float sigma[3], PIMG<short>* work) {
    gauss9_16sP3(img, sigma, sigma, work);
  }
  // The 16-bit detail is the plain saturating difference, with no halving or offset, so
  // kDetailScale is 1.
  static short detail(short f, short g) { return ops::subSat(f, g); }
  static void activity(const PIMG3<short>* centre, PIMG<short>* g) { activityMap_16s(centre, kMargin, kMargin, g); }
  // The weighted detail is saturated to short, then added back to the smooth part with saturation.
  static short result(float a, float r, short smooth) { return ops::addSat(prim::saturateFloat<short>(a * r), smooth); }
};

// ---- Weights by cost.

// 8-bit: the byte table of s = 0.5 strength (single precision), its last entry 0 (an empty slot weighs nothing).
void byteWeights(float strength, float weights[256]) {
  std::uint8_t table[kWeightTableSize];
  // Half the strength is the table's parameter; the entries are copied to floats so blend can use
  // one weight type for both depths.
  slotWeightTable(static_cast<double>(0.5f * strength), table);
  for (int i = 0; i < kWeightTableSize; ++i) weights[i] = table[i];
}

// 16-bit: the Gaussian as 13 integer knots, linear between them (rounded to nearest, ties to even), 0 from the
// knot at 5 strength on, for every cost 0 .. 32767. Knot levels trunc(min(strength m, 32767)), the last 32767; the
// first is 0 for every strength (an infinite one too, whose curve then falls only from 32767 to 32038 over the
// whole cost range, as the largest finite strengths do).
void curveWeights(float strength, float* weights) {
  constexpr int kKnots = 13;
  constexpr float kMultipliers[kKnots - 1] = {0.f, 0.15f, 0.25f, 0.5f, 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.25f, 3.f, 5.f};
  constexpr int kValues[kKnots] = {32767, 32038, 30782, 25519, 12054, 6868, 3454, 1533, 600, 207, 4, 0, 0};
  int level[kKnots];
  for (int k = 0; k < kKnots - 1; ++k) {
    // level[k] = trunc(min(strength · multiplier, 32767)). Example: strength 100 gives knots 0,
    // 15, 25, 50, 100, ..., 500, then 32767.
    const float l = k == 0 ? 0.f : strength * kMultipliers[k];  // the first knot is 0 (not 0 x infinity)
    level[k] = prim::truncate<int>(l < 32767.f ? l : 32767.f);
  }
  // The last knot at 32767 bounds the while loop below for every cost.
  level[kKnots - 1] = 32767;
  int k = 0;
  for (int c = 0; c <= 32767; ++c) {
    // Costs from the knot at 5 strength on weigh 0; at strength 0 every knot but the last is 0, so
    // every weight is 0.
    if (c >= level[kKnots - 2]) {
      weights[c] = 0.f;
      continue;
    }
    while (c >= level[k + 1]) ++k;  // level[k] <= c < level[k + 1], so the interval has width
    // The product is taken in 64 bits because the cost offset times the value step can exceed int.
    // Example: strength 100, c = 20 gives k = 1 and rise = 5 · (30782 − 32038) = −6280, so the
    // weight is 32038 − 628 = 31410.
    const std::int64_t rise = static_cast<std::int64_t>(c - level[k]) * (kValues[k + 1] - kValues[k]);
    weights[c] = static_cast<float>(kValues[k] + prim::divideEven(rise, level[k + 1] - level[k]));
  }
}

// cost = max(|dY| (+) avg(|dCb|, |dCr|) - G, 0) of a candidate against the centre, both read from their first sample.
template <class T>
void candidateCost(const PIMG3<T>& centre, const PIMG3<T>& candidate, const PIMG<T>& activity, PIMG<T>* cost) {
  const int w = cost->width;
  for (int r = 0; r < cost->height; ++r) {
    const T* __restrict cy = centre.row(0, r);
    const T* __restrict cb = centre.row(1, r);
    const T* __restrict cr = centre.row(2, r);
    const T* __restrict vy = candidate.row(0, r);
    const T* __restrict vb = candidate.row(1, r);
    const T* __restrict vr = candidate.row(2, r);
    const T* __restrict g = activity.row(r);
    T* __restrict c = cost->row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      // Chroma counts as the mean of its two absolute differences.
      const T chroma = ops::halfSum(ops::absDiff(cb[x], vb[x]), ops::absDiff(cr[x], vr[x]));
      // Example: dY = 10, dCb = 4, dCr = 6 give 10 + 5 = 15; less an activity of 12 leaves 3.
      const T t = ops::subSat(ops::addSat(ops::absDiff(cy[x], vy[x]), chroma), g[x]);
      // Only the 16-bit type can go negative here, and such costs clamp to 0.
      c[x] = t < 0 ? T(0) : t;
    }
  }
}

// The work region of the result: A_p / total (the centre's detail d_p in place of it where the total is not
// positive: prior 0 and no weight, or NaN) turned back into samples with the smooth part; D = 0.2 total into Cr
// when asked.
template <class T>
void blend(const PIMG3<T>& detail, const PIMG3<T>& smooth, const SortedSlots<T>& slots, const float* weights, float w0,
           bool confidence, PIMG3<T>* out) {
  const int w = slots.cost[0].width;
  // blendSlots calls back once per row with the summed weight and the weighted sums of the three
  // planes.
  blendSlots(detail, slots, weights, w0, [&](int r, const float* total, const float* const* acc) {
    // The work region starts at the margin of dst; outside it dst keeps the centre copy.
    T* __restrict o[3] = {out->row(0, kMargin + r) + kMargin, out->row(1, kMargin + r) + kMargin,
                          out->row(2, kMargin + r) + kMargin};
    for (int x = 0; x < w; ++x) {
      // A NaN total fails the compare, so the centre's own detail is used.
      const bool weighed = total[x] > 0.f;
      // The unweighted case takes r = kDetailScale with the centre's detail, which rebuilds the
      // centre sample itself.
      const float r1 = Depth<T>::kDetailScale / (weighed ? total[x] : 1.f);
      for (int p = 0; p < 3; ++p) {
        const float a = weighed ? acc[p][x] : static_cast<float>(detail.row(p, r)[x]);
        o[p][x] = Depth<T>::result(a, r1, smooth.row(p, r)[x]);
      }
      // Cr is overwritten after the blend: a total of 500 writes 100.
      if (confidence) o[2][x] = prim::saturateFloat<T>(0.2f * total[x]);
    }
  });
}

template <class T, class Log>
int temporalFilter(PIMG3<T>* frames, int half, PIMG3<T>* dst, float strength, float prior, int K, int confidence,
                   Log& log) {
  // Refused this early, dst is not written.
  if (frames == nullptr || dst == nullptr || half < 0) return 0;
  const PIMG3<T>* centre = &frames[half];
  if (!hasSamples(centre)) return 0;
  const int W = centre->width, H = centre->height;
  // In long long, so a centre narrower than twice the margin yields a negative width instead of
  // overflowing.
  const long long w = static_cast<long long>(W) - 2 * kMargin, h = static_cast<long long>(H) - 2 * kMargin;
  const int count = 2 * half + 1;
  const bool accepted = w >= 2 && h >= 2 && K >= 1 && K <= kMaxSortedSlots && half <= (kMaxFrames - 1) / 2 &&
                        allHold(frames, count, W, H);
  if (!accepted) {
    // Other refusals still leave dst as a copy of the centre.
    copyFrame(centre, dst);
    return 0;
  }
  // The centre as it came in: the result outside the work region, and all of it for a small strength.
  copyFrame(centre, dst);
  // Written as !(>=), so a NaN strength also ends here with the plain copy and result 1.
  if (!(strength >= Depth<T>::kThreshold)) return 1;

  const ImgSize region = makeSize(static_cast<int>(w), static_cast<int>(h));
  // Zero-initialised; the centre's entry is never used for a candidate.
  int dx[kMaxFrames] = {}, dy[kMaxFrames] = {};
  Depth<T>::search(frames, half, &region, dx, dy);

  // Every frame becomes its detail image; S holds the smoothed centre.
  ScopedImg<PIMG3<T>> smooth;
  // From here the caller's frames hold detail images, not samples.
  if constexpr (std::is_same_v<T, std::uint8_t>)
    detailImages_8uP3(frames, half, smooth.get(), kDetailSigma);
  else
    detailImages_16sP3(frames, half, smooth.get(), kDetailSigma);

  ScopedImg<PIMG<T>> activity, cost, scratch;
  ScopedImg<PIMG<std::uint8_t>> mask;
  allocImg(activity.get(), region);
  allocImg(cost.get(), region);
  allocImg(scratch.get(), region);
  allocImg(mask.get(), region);

  // Three quarters of the centre's local activity is forgiven in every cost.
  Depth<T>::activity(centre, activity.get());
  for (int r = 0; r < region.height; ++r) {
    T* __restrict g = activity->row(r);
#pragma omp simd
    // ·48 scaled down by 6 bits, i.e. 3/4: an activity of 20 becomes 15.
    for (int x = 0; x < region.width; ++x) g[x] = ops::mulScaled(g[x], 48, 6);
  }

  SortedSlots<T> slots(region.width, region.height, K);
  // Taken after the detail split, so the centre is compared in the detail domain like the
  // candidates.
  const PIMG3<T> centreDetail = frameAt(centre, kMargin, kMargin, region.width, region.height);
  for (int e = 0; e < count; ++e) {
    if (e == half) continue;
    for (int i = -kShift; i <= kShift; ++i)
      for (int j = -kShift; j <= kShift; ++j) {
        // i shifts rows and j columns around the frame's searched displacement.
        const int px = kMargin + dx[e] + j, py = kMargin + dy[e] + i;
        const PIMG3<T> candidate = frameAt(&frames[e], px, py, region.width, region.height);
        log.formed("temporalCandidate", {{centre, kMargin, kMargin}, {&frames[e], px, py}});
        candidateCost(centreDetail, candidate, *activity, cost.get());
        // The cost is smoothed before ranking, with scratch as the Gaussian's work image.
        Depth<T>::gauss(cost.get(), kCostSigma, scratch.get());
        // Keeps the K lowest smoothed costs per sample with their candidate values; mask is the
        // insertion's work image.
        if constexpr (std::is_same_v<T, std::uint8_t>)
          insertKMinP3_8u(cost.get(), slots.cost, &candidate, slots.value, K, mask.get(), log);
        else
          insertKMinP3_16s(cost.get(), slots.cost, &candidate, slots.value, K, mask.get(), log);
      }
  }

  // Example: prior 0.5 gives w0 = 127.5 in 8-bit.
  const float w0 = Depth<T>::kFullWeight * prior;
  const PIMG3<T> smoothAt = frameAt(smooth.get(), kMargin, kMargin, region.width, region.height);
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    float weights[kWeightTableSize];
    byteWeights(strength, weights);
    blend(centreDetail, smoothAt, slots, weights, w0, confidence != 0, dst);
  } else {
    ScopedImg<PIMG<float>> weights;
    // One float per possible non-negative short cost, 0 .. 32767.
    allocImg_32f(weights.get(), 32768, 1);
    curveWeights(strength, weights->data);
    blend(centreDetail, smoothAt, slots, weights->data, w0, confidence != 0, dst);
  }
  return 1;
}

template <class T>
int detailImages(PIMG3<T>* frames, int half, PIMG3<T>* work, float sigma) {
  if (frames == nullptr || work == nullptr || half < 0) return 0;
  ScopedImg<PIMG<T>> scratch;
  const float sigmas[3] = {sigma, sigma, sigma};
  // Copies the frame into work, blurs it, then replaces the frame by its difference from the blur.
  const auto split = [&](PIMG3<T>* f) {
    copyFrame(f, work);
    Depth<T>::gauss3(work, sigmas, scratch.get());
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < f->height; ++r) {
        T* __restrict v = f->row(p, r);
        const T* __restrict g = work->row(p, r);
#pragma omp simd
        for (int x = 0; x < f->width; ++x) v[x] = Depth<T>::detail(v[x], g[x]);
      }
  };
  for (int e = 0; e <= 2 * half; ++e)
    if (e != half) split(&frames[e]);
  // The centre is split last, so work still holds the smoothed centre on return, which
  // temporalFilter uses as the smooth part.
  split(&frames[half]);
  return 1;
}

}  // namespace

// The two unnamed int parameters are accepted and ignored.
template <class Log>
int sr_filt_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength, float prior,
                        int slots, int, int, int confidence, Log& log) {
  return temporalFilter(frames, half, dst, strength, prior, slots, confidence, log);
}
template <class Log>
int sr_filt_NFrameYCbCr_16s(PIMG3<short>* frames, int half, PIMG3<short>* dst, float strength, float prior, int slots,
                            int, int, int confidence, Log& log) {
  return temporalFilter(frames, half, dst, strength, prior, slots, confidence, log);
}
template int sr_filt_NFrameYCbCr<CandidateRecorder>(PIMG3<unsigned char>*, int, PIMG3<unsigned char>*, float, float,
                                                    int, int, int, int, CandidateRecorder&);
template int sr_filt_NFrameYCbCr_16s<CandidateRecorder>(PIMG3<short>*, int, PIMG3<short>*, float, float, int, int, int,
                                                        int, CandidateRecorder&);

// reserved1 and reserved2 are passed through to the Log variant, which ignores them.
int sr_filt_NFrameYCbCr(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* dst, float strength, float prior,
                        int slots, int reserved1, int reserved2, int confidence) {
  NoCandidateLog log;
  return sr_filt_NFrameYCbCr(frames, half, dst, strength, prior, slots, reserved1, reserved2, confidence, log);
}
int sr_filt_NFrameYCbCr_16s(PIMG3<short>* frames, int half, PIMG3<short>* dst, float strength, float prior, int slots,
                            int reserved1, int reserved2, int confidence) {
  NoCandidateLog log;
  return sr_filt_NFrameYCbCr_16s(frames, half, dst, strength, prior, slots, reserved1, reserved2, confidence, log);
}

int detailImages_8uP3(PIMG3<unsigned char>* frames, int half, PIMG3<unsigned char>* work, float sigma) {
  return detailImages(frames, half, work, sigma);
}
int detailImages_16sP3(PIMG3<short>* frames, int half, PIMG3<short>* work, float sigma) {
  return detailImages(frames, half, work, sigma);
}

int activityMap_16s(const PIMG3<short>* src, int x, int y, PIMG<short>* dst) {
  const int w = dst->width, h = dst->height;
  // A destination without area is accepted without reading src.
  if (w <= 0 || h <= 0) return 1;
  // Needs one sample of src around the block on every side for the neighbours read below.
  assert(x >= 1 && y >= 1 && static_cast<long long>(x) + w + 1 <= src->width &&
         static_cast<long long>(y) + h + 1 <= src->height);
  for (int r = 0; r < h; ++r) {
    const short* __restrict up = src->row(0, y + r - 1) + x;
    const short* __restrict here = src->row(0, y + r) + x;
    const short* __restrict down = src->row(0, y + r + 1) + x;
    short* __restrict o = dst->row(r);
#pragma omp simd
    for (int i = 0; i < w; ++i) {
      const short z = here[i];
      const short horizontal = ops::halfSum(ops::absDiff(z, here[i - 1]), ops::absDiff(z, here[i + 1]));
      const short vertical = ops::halfSum(ops::absDiff(z, up[i]), ops::absDiff(z, down[i]));
      // Mean of the horizontal and vertical mean differences. Example: z = 10, left 6, right 14,
      // up 10, down 18 give horizontal 4, vertical 4 and o = 4.
      o[i] = ops::halfSum(horizontal, vertical);
    }
  }
  return 1;
}

}  // namespace rklib

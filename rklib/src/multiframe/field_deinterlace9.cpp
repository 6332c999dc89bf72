#include "rklib/src/multiframe/field_deinterlace9.h"

#include <algorithm>
#include <cstdint>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/multiframe/kernel_support.h"
#include "rklib/src/multiframe/motion_grid.h"
#include "rklib/src/multiframe/pair_candidates.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/multiframe/weight_tables.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

namespace ops = prim::sample;
using u8 = std::uint8_t;

// Regions: the search block and the work region, as margins from the field's sides.
constexpr int kSearchX = 20, kSearchY = 12;
constexpr int kWorkX = 28, kWorkY = 18;
constexpr int kMinWidth = 2 * kWorkX + 2, kMinHeight = 2 * kWorkY + 2;
constexpr int kMaxCount = 8;
constexpr int kPhaseFrame = 3;  // the phase filter's unwritten frame
constexpr float kActivitySigma = 1.25f;
constexpr int kSquareMedian = 2;

// One pair of fields symmetric in time about t: field t - dist read at (-dist u, a - dist gy) and field t + dist at
// (dist u, dist gy + b) from the sample being made (u the horizontal velocity, gy the vertical one per field step).
// b = -a for a pair of one parity compared with the centre row; for a value pair of the missing lines b = 1 - a
// when the fields have the centre's parity (dist even) and b = -a otherwise, so that both samples lie symmetric
// about the missing line half a row below the centre row.
struct FieldPair {
  int dist;
  int a;
  int b;
};
struct MissingLineCandidate {
  FieldPair partner;  // compared with the centre
  FieldPair value;    // compared with the first estimate; its mean is the candidate
};
// Vertical velocities per field step gy - 1, gy - 3/4, gy - 1/4, gy, gy + 1/4, gy + 3/4, gy + 1, gy.
constexpr MissingLineCandidate kMissingLines[8] = {
    {{2, 2, -2}, {1, 1, -1}}, {{4, 3, -3}, {2, 2, -1}}, {{4, 1, -1}, {2, 1, 0}},  {{2, 0, 0}, {1, 0, 0}},
    {{4, -1, 1}, {2, 0, 1}},  {{4, -3, 3}, {2, -1, 2}}, {{2, -2, 2}, {1, -1, 1}}, {{4, 0, 0}, {3, 0, 0}}};
// Vertical velocities gy - 1/2, gy - 1/2, gy, gy + 1/2, gy + 1/2 (the t +- 1 pairs lie half a row off the centre).
constexpr FieldPair kExistingLines[5] = {{2, 1, -1}, {1, 0, -1}, {2, 0, 0}, {1, -1, 0}, {2, -1, 1}};
constexpr int kVelocities = 3;  // u = gx - 3 .. gx + 3

struct Fields {
  const PIMG3<u8>* centre;
  const PIMG3<u8>* before[4];  // t-1 .. t-4
  const PIMG3<u8>* after[4];   // t+1 .. t+4
};

// The positions of a pair for velocity (u, gy), as offsets from the sample.
struct PairAt {
  const PIMG3<u8>* A;
  const PIMG3<u8>* B;
  int ax, ay, bx, by;
};
PairAt pairAt(const Fields& f, const FieldPair& p, int u, int gy) {
  return {f.before[p.dist - 1], f.after[p.dist - 1], -p.dist * u, p.a - p.dist * gy, p.dist * u, p.dist * gy + p.b};
}

// A weight per cost: the slot table of width s (its last entry 0).
void costWeights(float s, float weights[kWeightTableSize]) {
  std::uint8_t table[kWeightTableSize];
  slotWeightTable(static_cast<double>(s), table);
  for (int i = 0; i < kWeightTableSize; ++i) weights[i] = table[i];
}

// The prior's weight: max(1e-5, 255 v), NaN giving 1e-5.
float priorWeight(float v) {
  const float t = 255.f * v;
  return t > 1e-5f ? t : 1e-5f;
}

// J = avg(avg(|Fc - Fc right|, |Fc - Fc left|), |Fc - D| (+) |Fc below - D|) over the work region.
void lineActivity(const PIMG3<u8>* centre, const PIMG3<u8>* estimate, PIMG<u8>* out) {
  const int w = out->width;
  for (int r = 0; r < out->height; ++r) {
    const u8* __restrict c = centre->row(0, kWorkY + r) + kWorkX;
    const u8* __restrict below = centre->row(0, kWorkY + r + 1) + kWorkX;
    const u8* __restrict d = estimate->row(0, kWorkY + r) + kWorkX;
    u8* __restrict o = out->row(r);
#pragma omp simd
    for (int x = 0; x < w; ++x) {
      const u8 across = ops::halfSum(ops::absDiff(c[x], c[x + 1]), ops::absDiff(c[x], c[x - 1]));
      const u8 down = ops::addSat(ops::absDiff(c[x], d[x]), ops::absDiff(below[x], d[x]));
      o[x] = ops::halfSum(across, down);
    }
  }
}

void subtractInPlace(PIMG<u8>* a, const PIMG<u8>& b) {
  for (int r = 0; r < a->height; ++r) {
    u8* __restrict x = a->row(r);
    const u8* __restrict y = b.row(r);
#pragma omp simd
    for (int i = 0; i < a->width; ++i) x[i] = ops::subSat(x[i], y[i]);
  }
}

// The target's work region = sums / total (the prior where the total is not positive); the total x 0.5 into the
// confidence map when one is given. The prior may be the target's own work region: each row of it is read before
// the same row is written.
void blendInto(const PIMG3<u8>& prior, const SortedSlots<u8>& slots, float s, float priorW, PIMG3<u8>* target,
               PIMG<u8>* confidence) {
  float weights[kWeightTableSize];
  costWeights(s, weights);
  const int w = slots.cost[0].width;
  blendSlots(prior, slots, weights, priorW, [&](int r, const float* total, const float* const* acc) {
    for (int p = 0; p < 3; ++p) {
      u8* o = target->row(p, kWorkY + r) + kWorkX;
      const u8* d = prior.row(p, r);
      const float* a = acc[p];
      for (int x = 0; x < w; ++x) {
        const bool weighed = total[x] > 0.f;
        o[x] = weighed ? prim::saturateFloat<u8>(a[x] * (1.0f / total[x])) : d[x];
      }
    }
    if (confidence != nullptr) {
      u8* __restrict l = confidence->row(r);
      for (int x = 0; x < w; ++x) l[x] = prim::saturateFloat<u8>(0.5f * total[x]);
    }
  });
}

// The outer frame of the lines output, which the phase filter does not reach: the rounded mean of the centre rows
// above and below each missing line, the last line (no centre row below it) repeating the centre's last row.
void lineAverageIntoFrame(const PIMG3<u8>* centre, PIMG3<u8>* out) {
  const int W = centre->width, H = centre->height;
  const auto fill = [&](int p, int y, int x0, int x1) {
    const u8* c = centre->row(p, y);
    const u8* below = centre->row(p, y + 1 < H ? y + 1 : y);
    u8* o = out->row(p, y);
    for (int x = x0; x < x1; ++x) o[x] = ops::halfSum(c[x], below[x]);
  };
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < H; ++y) {
      if (y < kPhaseFrame || y >= H - kPhaseFrame) {
        fill(p, y, 0, W);
      } else {
        fill(p, y, 0, kPhaseFrame);
        fill(p, y, W - kPhaseFrame, W);
      }
    }
}

int searchFields(const Fields& f, int x, int y, const ImgSize* size, int* gx, int* gy) {
  const prim::Size sz{size->width, size->height};
  const auto Y = [](const PIMG3<u8>* r) { return PIMG<u8>{r->data[0], r->step, r->width, r->height}; };
  const PIMG<u8> c = Y(f.centre), m1 = Y(f.before[0]), m2 = Y(f.before[1]), m3 = Y(f.before[2]), m4 = Y(f.before[3]),
                 p1 = Y(f.after[0]), p2 = Y(f.after[1]), p3 = Y(f.after[2]), p4 = Y(f.after[3]);
  const auto cost = [&](int A, int P) {
    double s = blockSad(c, x, y, m2, x - 2 * A, y - 2 * P, sz);
    s += blockSad(c, x, y, p2, x + 2 * A, y + 2 * P, sz);
    s += blockSad(c, x, y, m4, x - 4 * A, y - 4 * P, sz);
    s += blockSad(c, x, y, p4, x + 4 * A, y + 4 * P, sz);
    s += blockSad(m1, x - A, y - P, p1, x + A, y + P, sz);
    s += blockSad(m1, x - A, y - P, p3, x + 3 * A, y + 3 * P, sz);
    s += blockSad(m3, x - 3 * A, y - 3 * P, p1, x + A, y + P, sz);
    return s;
  };
  searchGrid(4, 2, cost, gx, gy);
  return 1;
}

template <class Log>
int deinterlace9(const Fields& f, PIMG3<u8>* fieldOut, PIMG3<u8>* linesOut, int diagnostic, float e, float fs, float g,
                 float h, int count, Log& log) {
  const PIMG3<u8>* centre = f.centre;
  if (!hasSamples(centre)) return 0;
  const int W = centre->width, H = centre->height;
  bool accepted = W >= kMinWidth && H >= kMinHeight && count >= 1 && count <= kMaxCount;
  for (int k = 0; k < 4 && accepted; ++k)
    accepted = f.before[k] != nullptr && f.after[k] != nullptr && holds(f.before[k], W, H) && holds(f.after[k], W, H);
  accepted = accepted && fieldOut != nullptr && linesOut != nullptr && holds(fieldOut, W, H) && holds(linesOut, W, H);
  if (!accepted) {
    if (fieldOut != nullptr) copyFrame(centre, fieldOut);
    if (linesOut != nullptr) copyFrame(centre, linesOut);
    return 0;
  }
  const float priorLines = priorWeight(h), priorField = priorWeight(g);

  // The first estimate of the missing lines: the vertical half-row phase of the centre.
  phaseFilter_8uC3(centre, linesOut, 0, 1);
  lineAverageIntoFrame(centre, linesOut);
  const bool existingOn = e >= 0.51f;  // single precision; NaN does not run
  if (!(static_cast<double>(e) >= 0.51) && !(static_cast<double>(fs) >= 0.51)) {
    copyFrame(centre, fieldOut);
    return 1;
  }

  const ImgSize search = makeSize(W - 2 * kSearchX, H - 2 * kSearchY);
  int gx = 0, gy = 0;
  searchFields(f, kSearchX, kSearchY, &search, &gx, &gy);

  const ImgSize region = makeSize(W - 2 * kWorkX, H - 2 * kWorkY);
  ScopedImg<PIMG<u8>> activity, smoothed, cost, scratch, mask, confidence;
  ScopedImg<PIMG3<u8>> candidate;
  for (PIMG<u8>* img : {activity.get(), smoothed.get(), cost.get(), scratch.get(), mask.get()}) allocImg(img, region);
  allocImg3(candidate.get(), region);
  if (diagnostic != 0) allocImg(confidence.get(), region);

  // J, the activity forgiven in a value pair's cost, and its smoothed copy K forgiven in a partner pair's cost.
  lineActivity(centre, linesOut, activity.get());
  copyPlane<u8>({activity->data, activity->step}, {smoothed->data, smoothed->step}, region.width, region.height);
  gauss9_8u(smoothed.get(), kActivitySigma, kActivitySigma, scratch.get());

  SortedSlots<u8> slots(region.width, region.height, count);
  const auto insert = [&]() {
    medianByType_8u(cost.get(), kSquareMedian, scratch.get());
    insertKMinP3_8u(cost.get(), slots.cost, candidate.get(), slots.value, count, mask.get(), log);
  };

  // The missing lines.
  for (int z = -kVelocities; z <= kVelocities; ++z)
    for (const MissingLineCandidate& c : kMissingLines) {
      const int u = gx + z;
      const PairAt p = pairAt(f, c.partner, u, gy);
      pairCostRows_8u(centre, p.A, p.B, kWorkX, kWorkY, p.ax, p.ay, p.bx, p.by, cost.get(), scratch.get(), log);
      subtractInPlace(cost.get(), *smoothed);
      const PairAt v = pairAt(f, c.value, u, gy);
      pairCandidateAdd_8uP3(linesOut, v.A, v.B, kWorkX, kWorkY, v.ax, v.ay, v.bx, v.by, cost.get(), activity.get(),
                            candidate.get(), log);
      insert();
    }
  blendInto(frameAt(linesOut, kWorkX, kWorkY, region.width, region.height), slots, fs, priorLines, linesOut,
            diagnostic != 0 ? confidence.get() : nullptr);

  // The existing lines.
  copyFrame(centre, fieldOut);
  if (existingOn) {
    slots.empty();
    for (int l = -kVelocities; l <= kVelocities; ++l)
      for (const FieldPair& pair : kExistingLines) {
        const PairAt p = pairAt(f, pair, gx + l, gy);
        pairCandidate_8uP3(centre, p.A, p.B, kWorkX, kWorkY, p.ax, p.ay, p.bx, p.by, cost.get(), candidate.get(), log);
        insert();
      }
    blendInto(frameAt(centre, kWorkX, kWorkY, region.width, region.height), slots, e, priorField, fieldOut, nullptr);
  }

  if (diagnostic != 0)
    for (PIMG3<u8>* out : {fieldOut, linesOut}) {
      PIMG3<u8> cr = frameAt(out, kWorkX, kWorkY, region.width, region.height);
      copyPlane<u8>({confidence->data, confidence->step}, {cr.data[2], cr.step}, region.width, region.height);
    }
  return 1;
}

}  // namespace

template <class Log>
int sr_DI9YFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                      const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3, const PIMG3<unsigned char>* tm4,
                      const PIMG3<unsigned char>* tp1, const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                      const PIMG3<unsigned char>* tp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                      int diagnostic, float e, float f, float g, float h, int count, Log& log) {
  const Fields fields{centre, {tm1, tm2, tm3, tm4}, {tp1, tp2, tp3, tp4}};
  return deinterlace9(fields, fieldOut, linesOut, diagnostic, e, f, g, h, count, log);
}
template int sr_DI9YFieldYCbCr<CandidateRecorder>(const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                  const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                  const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                  const PIMG3<unsigned char>*, const PIMG3<unsigned char>*,
                                                  const PIMG3<unsigned char>*, PIMG3<unsigned char>*,
                                                  PIMG3<unsigned char>*, int, float, float, float, float, int,
                                                  CandidateRecorder&);

int sr_DI9YFieldYCbCr(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                      const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3, const PIMG3<unsigned char>* tm4,
                      const PIMG3<unsigned char>* tp1, const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                      const PIMG3<unsigned char>* tp4, PIMG3<unsigned char>* fieldOut, PIMG3<unsigned char>* linesOut,
                      int diagnostic, float e, float f, float g, float h, int count) {
  NoCandidateLog log;
  return sr_DI9YFieldYCbCr(centre, tm1, tm2, tm3, tm4, tp1, tp2, tp3, tp4, fieldOut, linesOut, diagnostic, e, f, g, h,
                           count, log);
}

int searchMotionFields9_8uP3(const PIMG3<unsigned char>* centre, const PIMG3<unsigned char>* tm1,
                             const PIMG3<unsigned char>* tm2, const PIMG3<unsigned char>* tm3,
                             const PIMG3<unsigned char>* tm4, const PIMG3<unsigned char>* tp1,
                             const PIMG3<unsigned char>* tp2, const PIMG3<unsigned char>* tp3,
                             const PIMG3<unsigned char>* tp4, int x, int y, const ImgSize* size, int* gx, int* gy) {
  const Fields fields{centre, {tm1, tm2, tm3, tm4}, {tp1, tp2, tp3, tp4}};
  return searchFields(fields, x, y, size, gx, gy);
}

}  // namespace rklib

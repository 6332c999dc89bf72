/*
 * Builds the four phase images of a 2x enlargement of a three-plane image, for 8-bit and 16-bit
 * samples. Each phase starts from its phase filter; above the strength threshold pairRefine runs
 * twice, replacing each region pixel by a weighted mean of its estimate and its symmetric pair
 * means, weighted through a lookup of a plane-0 cost. prepareSn2xPass must set the work record's
 * prior, median type and lookup before each pass. Phases other than (0, 0) are then clamped
 * against phase (0, 0), which is made first.
 */
#include "rklib/src/multiframe/sn2x.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "prim/lut/lut.h"
#include "prim/median/median.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/pair_offsets.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

namespace sample = prim::sample;

// How far a pair reaches from its region sample, and the smallest source with a refined region.
constexpr int kPairReach = 4;
constexpr int kMinSource = 2 * kSn2xMargin + 1;
// Refinement acts above this strength; the second pass of a phase is this much narrower.
constexpr float kMinStrength = 0.1f;  // a strength of 0.1 or less (0.1f included) skips
constexpr float kSecondPass = 0.75f;
// 16-bit costs lie in 0 .. 32767.
constexpr int kCostLevels = 32768;

// ---- Row steps of one pass, each a loop of independent samples.

// cost = rne((sat(|a - p| + |b - p|) + |a - b|) / 2).
template <class T>
void pairCostRow(const T* __restrict a, const T* __restrict b, const T* __restrict p, T* __restrict cost, int w) {
#pragma omp simd
  // Example: a = 100, b = 102, p = 105 gives agree = 5 + 3 = 8, |a - b| = 2 and cost rne(10 / 2) =
  // 5; a pair far from the estimate or spread apart costs more.
  for (int x = 0; x < w; ++x) {
    const T agree = sample::addSat(sample::absDiff(a[x], p[x]), sample::absDiff(b[x], p[x]));
    cost[x] = sample::halfSum(agree, sample::absDiff(a[x], b[x]));
  }
}

void weightRow(const Sn2xWork& work, const unsigned char* __restrict cost, float* __restrict weight, int w) {
  for (int x = 0; x < w; ++x) weight[x] = static_cast<float>(work.weights[cost[x]]);
}
// A 16-bit cost indexes curveTable, which has one entry for each cost 0 .. 32767.
void weightRow(const Sn2xWork16& work, const short* __restrict cost, float* __restrict weight, int w) {
  const float* table = work.curveTable->data;
  for (int x = 0; x < w; ++x) {
    assert(cost[x] >= 0);
    weight[x] = table[cost[x]];
  }
}

void addRow(const float* __restrict weight, float* __restrict total, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) total[x] += weight[x];
}

// sums += W x rne((a + b) / 2); the product is exact in float for both sample types' weights.
template <class T>
void addPairMeanRow(const float* __restrict weight, const T* __restrict a, const T* __restrict b,
                    float* __restrict sums, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) sums[x] += weight[x] * static_cast<float>(sample::halfSum(a[x], b[x]));
}

template <class T>
void startRow(const T* __restrict p, float prior, float* __restrict sums, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) sums[x] = static_cast<float>(p[x]) * prior;
}

// p = sums x (1 / total), rounded and saturated, where the total is not 0; elsewhere p keeps its estimate.
template <class T>
void blendRow(const float* __restrict sums, const float* __restrict total, T* __restrict p, int w) {
#pragma omp simd
  // The quotient is computed for every sample and then selected, so where total is 0 (for instance
  // prior 0 and every weight 0) the estimate stays and the unused quotient does not matter.
  for (int x = 0; x < w; ++x) {
    const T v = prim::saturateFloat<T>(sums[x] * (1.f / total[x]));
    p[x] = total[x] != 0.f ? v : p[x];
  }
}

template <class Work, class T>
int pairRefine(Work* work, const PIMG3<T>* src, PIMG3<T>* phase, int dx, int dy) {
  if (!isPhase(dx, dy)) return 0;
  const int w = work->region.width, h = work->region.height;
  const int mx = work->marginX, my = work->marginY;
  // An empty region succeeds without touching anything; otherwise both images must reach
  // kPairReach = 4 around the region, as far as a pair offset goes, or the call returns 0 with
  // nothing written.
  if (w <= 0 || h <= 0) return 1;
  const bool covered = mx >= kPairReach && my >= kPairReach && holds(src, w + 2 * mx, h + 2 * my) &&
                       holds(phase, w + 2 * mx, h + 2 * my);
  if (!covered) return 0;
  const PairList& pairs = pairOffsets[phaseIndex(dx, dy)];
  work->pairCount = pairs.count;
  work->dxList = pairs.ox;
  work->dyList = pairs.oy;

  float* total = work->weightTotal->data;
  float* weight = work->weight->data;
  const auto totalRow = [&](int y) { return prim::rowAt(total, work->weightTotal->step, y); };
  const auto sumsRow = [&](int j, int y) { return work->sums->row(j, y); };

  // The estimate enters as a candidate of weight prior, matched by seeding the total with prior.
  for (int y = 0; y < h; ++y) {
    for (int j = 0; j < 3; ++j) startRow(phase->row(j, my + y) + mx, work->prior, sumsRow(j, y), w);
    std::fill(totalRow(y), totalRow(y) + w, work->prior);
  }
  const PIMG<T>& cost = *work->cost;
  const PIMG<T>& filtered = *work->scratch;
  for (int k = 0; k < work->pairCount; ++k) {
    // For offset (ox, oy) = (-1, 0) on phase (1, 0), A reads column x - 1 and B column x + 1 -
    // (-1) = x + 2, symmetric about x + 1/2.
    const int ax = mx + work->dxList[k], ay = my + work->dyList[k];
    const int bx = mx + dx - work->dxList[k], by = my + dy - work->dyList[k];
    // The cost is formed from plane 0 only, while its weight applies to the pair means of all
    // three planes.
    for (int y = 0; y < h; ++y)
      pairCostRow(src->row(0, ay + y) + ax, src->row(0, by + y) + bx, phase->row(0, my + y) + mx, cost.row(y), w);
    const PIMG<T>* weighed = &cost;
    // Median type 3 weighs each pair by the 5x5 median of its cost map, with the border copied,
    // held in scratch; any other type uses the raw costs.
    if (work->medianType == 3) {
      checkStatus(prim::medianInterior(cost.data, cost.step, filtered.data, filtered.step, prim::Size{w, h},
                                       prim::MedianMask{prim::MedianShape::kRect, 5, 5}, prim::MedianBorder::kCopy),
                  MemoryException{});
      weighed = &filtered;
    }
    // The one-row weight buffer is refilled for each region row.
    for (int y = 0; y < h; ++y) {
      weightRow(*work, weighed->row(y), weight, w);
      addRow(weight, totalRow(y), w);
      for (int j = 0; j < 3; ++j)
        addPairMeanRow(weight, src->row(j, ay + y) + ax, src->row(j, by + y) + bx, sumsRow(j, y), w);
    }
  }
  // Each region pixel is replaced, in all three planes, only after every pair has been summed.
  for (int y = 0; y < h; ++y)
    for (int j = 0; j < 3; ++j) blendRow(sumsRow(j, y), totalRow(y), phase->row(j, my + y) + mx, w);
  return 1;
}

// ---- Clamp.

template <class T>
void takeSample(PIMG3<T>* phase, int x, int y, const PIMG3<T>* ref, int rx, int ry) {
  for (int j = 0; j < 3; ++j) phase->row(j, y)[x] = ref->row(j, ry)[rx];
}

template <class T>
void clampPhase(PIMG3<T>* phase, int dx, int dy, int marginX, int marginY, const PIMG3<T>* ref) {
  if (!isPhase(dx, dy) || (dx == 0 && dy == 0)) return;
  const int w = phase->width, h = phase->height;
  if (marginX < 0 || marginY < 0 || w - 2 * marginX <= 0 || h - 2 * marginY <= 0) return;
  // The last column read is x = w - marginX - 1 + dx, hence the reference width w - marginX + dx.
  if (!holds(phase, w, h) || !holds(ref, w - marginX + dx, h - marginY + dy)) return;
  // Decisions use plane 0 only, but a clamped pixel takes all three planes of the chosen reference
  // sample.
  for (int y = marginY; y < h - marginY; ++y) {
    const T* q0 = ref->row(0, y);
    const T* q1 = ref->row(0, y + dy);
    const T* py = phase->row(0, y);
    for (int x = marginX; x < w - marginX; ++x) {
      const T v = py[x];
      if (dy == 0 || dx == 0) {
        // F = Q(x, y), G the neighbour along the shifted axis.
        const T f = q0[x];
        const T g = dx == 1 ? q0[x + 1] : q1[x];
        const int gx = x + dx, gy = y + dy;
        // A value above both neighbours takes the larger, one below both the smaller, with ties
        // going to G and to F: with f = 100 and g = 120, v = 130 takes G, v = 90 takes F, and v =
        // 110 stays.
        if (v > f && v > g) {
          if (g >= f)
            takeSample(phase, x, y, ref, gx, gy);
          else
            takeSample(phase, x, y, ref, x, y);
        } else if (v < f && v < g) {
          if (f <= g)
            takeSample(phase, x, y, ref, x, y);
          else
            takeSample(phase, x, y, ref, gx, gy);
        }
      } else {
        // The four surrounding reference samples, index i at column x + (i & 1) and row y + (i >>
        // 1); lo and hi keep the first minimum and maximum.
        const T n[4] = {q0[x], q0[x + 1], q1[x], q1[x + 1]};
        int lo = 0, hi = 0;
        for (int i = 1; i < 4; ++i) {
          if (n[i] < n[lo]) lo = i;
          if (n[i] > n[hi]) hi = i;
        }
        // Only a value outside the four samples' range moves: above it, it takes sample hi, for
        // example hi = 3 is (x + 1, y + 1); below it, it takes sample lo.
        if (v > n[hi])
          takeSample(phase, x, y, ref, x + (hi & 1), y + (hi >> 1));
        else if (v < n[lo])
          takeSample(phase, x, y, ref, x + (lo & 1), y + (lo >> 1));
      }
    }
  }
}

// ---- The enlargement.

int phaseFilterOf(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* dst, int dx, int dy) {
  return phaseFilter_8uC3(src, dst, dx, dy);
}
int phaseFilterOf(const PIMG3<short>* src, PIMG3<short>* dst, int dx, int dy) {
  return phaseFilter_16sC3(src, dst, dx, dy);
}
int refine(Sn2xWork* work, const PIMG3<unsigned char>* src, PIMG3<unsigned char>* phase, int dx, int dy) {
  return sn2xPairRefine_8u(work, src, phase, dx, dy);
}
int refine(Sn2xWork16* work, const PIMG3<short>* src, PIMG3<short>* phase, int dx, int dy) {
  return sn2xPairRefine_16s(work, src, phase, dx, dy);
}

template <class Work, class T>
int enlarge(const PIMG3<T>* src, PIMG3<T>* const phases[4], const float strength[4], const float prior[4],
            int clampTwice) {
  const int w = src->width, h = src->height;
  // Every record must have its blocks and at least the source's size, or nothing is written and 0
  // is returned.
  if (!holds(src, w, h)) return 0;
  for (int k = 0; k < 4; ++k)
    if (!holds(phases[k], w, h)) return 0;
  // A source too small for a refined region gets only the phase filters, and the result is 0.
  if (w < kMinSource || h < kMinSource) {
    for (int k = 0; k < 4; ++k) phaseFilterOf(src, phases[k], k & 1, k >> 1);
    return 0;
  }
  PIMG3<T>* p00 = phases[0];
  // Phase (0, 0) is filtered, and refined at k = 0, before the other phases, because it is their
  // clamp reference.
  phaseFilterOf(src, p00, 0, 0);
  Work work(w - 2 * kSn2xMargin, h - 2 * kSn2xMargin, kSn2xMargin, kSn2xMargin);
  for (int k = 0; k < 4; ++k) {
    const int dx = k & 1, dy = k >> 1;
    PIMG3<T>* p = phases[k];
    if (k > 0) phaseFilterOf(src, p, dx, dy);
    const float s = strength[k];
    if (!(s > kMinStrength)) continue;  // single precision; NaN skips
    const int medianType = k == 0 ? 0 : 3;
    // Each pass is prepared first, since prepareSn2xPass sets the lookup that refine reads: full
    // strength, clamp, then 0.75 of it, clamped again only with clampTwice.
    prepareSn2xPass(&work, s, prior[k], medianType);
    refine(&work, src, p, dx, dy);
    if (k > 0) clampPhase(p, dx, dy, work.marginX, work.marginY, p00);
    prepareSn2xPass(&work, kSecondPass * s, prior[k], medianType);
    refine(&work, src, p, dx, dy);
    if (k > 0 && clampTwice != 0) clampPhase(p, dx, dy, work.marginX, work.marginY, p00);
  }
  return 1;
}

}  // namespace

template <class T>
Sn2xWorkBase<T>::Sn2xWorkBase(int regionWidth, int regionHeight, int mx, int my)
    : marginX(mx), marginY(my), region(makeSize(std::max(regionWidth, 0), std::max(regionHeight, 0))) {
  const int w = region.width, h = region.height;
  // The product in 64 bits cannot overflow; an empty region gets no buffers.
  if (static_cast<long long>(w) * h == 0) return;
  allocImg3(sums.get(), makeSize(w, h));
  allocImg(weightTotal.get(), makeSize(w, h));
  allocImg(weight.get(), makeSize(w, 1));
  allocImg(cost.get(), makeSize(w, h));
  allocImg(scratch.get(), makeSize(w, h));
}

template struct Sn2xWorkBase<unsigned char>;
template struct Sn2xWorkBase<short>;

Sn2xWork16::Sn2xWork16(int regionWidth, int regionHeight, int mx, int my)
    : Sn2xWorkBase(regionWidth, regionHeight, mx, my) {
  allocImg(curveTable.get(), makeSize(kCostLevels, 1));
}

void prepareSn2xPass(Sn2xWork* work, float s, float prior, int medianType) {
  work->prior = 255.f * prior;
  work->medianType = medianType;
  expWeightTable(static_cast<double>(s), 254.999, work->weights);
}

void prepareSn2xPass(Sn2xWork16* work, float s, float prior, int medianType) {
  work->prior = prior;
  work->medianType = medianType;
  // A strength beyond float's range is held finite, and the last knot kept above the others, so that the curve's
  // costs never fall; costs below 32768 lie in its first segments either way.
  const ExpWeightCurve curve = expWeightCurve(std::min(s, std::numeric_limits<float>::max()), 1e30f, 1e-30f);
  std::copy(curve.levels, curve.levels + kExpCurveKnots, work->knots);
  std::copy(curve.values, curve.values + kExpCurveKnots, work->knotValues);
  float& last = work->knots[kExpCurveKnots - 1];
  last = std::max(last, work->knots[kExpCurveKnots - 2]);
  work->knotCount = kExpCurveKnots;
  // Every cost a 16-bit pass can meet, through the curve's own lookup: one gather per sample instead of a search.
  float* table = work->curveTable->data;
  // The table starts as the identity 0 .. 32767 and is mapped in place through the knots, so entry
  // c holds the curve's value at cost c.
  for (int c = 0; c < kCostLevels; ++c) table[c] = static_cast<float>(c);
  const prim::Size row{kCostLevels, 1};
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(kCostLevels) * sizeof(float);
  checkStatus(prim::lookupLinear(table, step, table, step, row, work->knots, work->knotValues, work->knotCount),
              MemoryException{});
}

int sn2xPairRefine_8u(Sn2xWork* work, const PIMG3<unsigned char>* src, PIMG3<unsigned char>* phase, int dx, int dy) {
  return pairRefine(work, src, phase, dx, dy);
}
int sn2xPairRefine_16s(Sn2xWork16* work, const PIMG3<short>* src, PIMG3<short>* phase, int dx, int dy) {
  return pairRefine(work, src, phase, dx, dy);
}

void sn2xClamp_8u(PIMG3<unsigned char>* phase, int dx, int dy, int marginX, int marginY,
                  const PIMG3<unsigned char>* reference) {
  clampPhase(phase, dx, dy, marginX, marginY, reference);
}
void sn2xClamp_16s(PIMG3<short>* phase, int dx, int dy, int marginX, int marginY, const PIMG3<short>* reference) {
  clampPhase(phase, dx, dy, marginX, marginY, reference);
}

// Gathers the phases in PhaseSet order; the result is 1 on success, and 0 when a record lacks
// blocks or the source is too small.
int sn2x_8uYUV(const PIMG3<unsigned char>* src, PIMG3<unsigned char>* p00, PIMG3<unsigned char>* p10,
               PIMG3<unsigned char>* p01, PIMG3<unsigned char>* p11, const float strength[4], const float prior[4],
               int clampTwice) {
  PIMG3<unsigned char>* const phases[4] = {p00, p10, p01, p11};
  return enlarge<Sn2xWork>(src, phases, strength, prior, clampTwice);
}
int sn2x_16sYUV(const PIMG3<short>* src, PIMG3<short>* p00, PIMG3<short>* p10, PIMG3<short>* p01, PIMG3<short>* p11,
                const float strength[4], const float prior[4], int clampTwice) {
  PIMG3<short>* const phases[4] = {p00, p10, p01, p11};
  return enlarge<Sn2xWork16>(src, phases, strength, prior, clampTwice);
}

}  // namespace rklib

#include "rklib/src/multiframe/sr_7luma.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "prim/arith/add_sub.h"
#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/multiframe/kernel_args.h"
#include "rklib/src/multiframe/motion_search.h"
#include "rklib/src/multiframe/pair_candidates.h"
#include "rklib/src/multiframe/phase_filters.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/multiframe/region_steps.h"
#include "rklib/src/multiframe/weight_tables.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

const std::array<Sr7YOffsets, 8> sr7YOffsetTable = {{
    {2, 1, 3, -3, 2, -1},
    {2, 1, 1, -1, 1, 0},
    {2, 1, -1, 1, 0, 1},
    {2, 1, -3, 3, -1, 2},
    {3, 2, 2, -2, 2, -1},
    {3, 2, 1, -1, 1, 0},
    {3, 2, -1, 1, 0, 1},
    {3, 2, -2, 2, -1, 2},
}};

namespace {

using u8 = unsigned char;

constexpr int kCentre = 3;    // the seven records read are frames[c - 3 .. c + 3]
constexpr int kMaxSlots = 8;  // K runs from 1 to 8
constexpr int kRangeX = 4;    // motion search ranges per frame step
constexpr int kRangeY = 3;
constexpr float kSkipBelow = 0.51f;    // every strength below it: the estimates only
constexpr double kRefineAbove = 0.51;  // a phase is refined above it
constexpr float kAllowanceSigma = 2.5f;

// prior x 255 held to [1e-6, 2^64] (NaN to 1e-6): below, the division stays defined; above, the estimate
// already outweighs every candidate and the weighted sums stay finite.
float priorWeight(float prior) {
  const float p = prior * 255.f;
  if (!(p > 1e-6f)) return 1e-6f;
  return std::min(p, 18446744073709551616.f);
}

// K cost slots and K value slots of the region's size; costs start empty (255), values at 0. The records are also
// held side by side, as the sorted insert takes them.
class Slots {
 public:
  Slots(int w, int h, int k) : k_(k) {
    for (int i = 0; i < k_; ++i) {
      allocImg_8u(owners_[i].cost.get(), w, h);
      allocImg3_8u(owners_[i].value.get(), w, h);
      cost_[i] = *owners_[i].cost;
      value_[i] = *owners_[i].value;
      for (int p = 0; p < 3; ++p) {
        Plane8 plane = planeRecord(&value_[i], p);
        checkStatus(setImg_8u(0, &plane), MemoryException{});
      }
    }
  }

  void empty() {
    for (int i = 0; i < k_; ++i) checkStatus(setImg_8u(255, &cost_[i]), MemoryException{});
  }
  int count() const { return k_; }
  Plane8* costs() { return cost_; }
  Frame8* values() { return value_; }

 private:
  struct Owner {
    ScopedImg<Plane8> cost;
    ScopedImg<Frame8> value;
  };
  int k_;
  Owner owners_[kMaxSlots];
  Plane8 cost_[kMaxSlots] = {};
  Frame8 value_[kMaxSlots] = {};
};

// Candidates are formed band by band, so that a band's work rows and slot rows stay in cache while all of a
// phase's candidates pass over them. A band of output rows needs one more row above and below for the median and
// one more below that for the row average of the cost pair.
constexpr int kBandRows = 32;
constexpr int kBandHalo = 3;

// The work images of one call, of the region's size or of one band.
struct Work {
  Work(int w, int h, int k, bool confidence) : slots(w, h, k) {
    for (ScopedImg<Plane8>* img : {&allowance, &smoothed, &scratch}) allocImg_8u(img->get(), w, h);
    const int bandRows = std::min(h, kBandRows) + kBandHalo;
    allocImg_8u(bandCost.get(), w, bandRows);
    allocImg_8u(bandScratch.get(), w, bandRows);
    allocImg3_8u(bandValue.get(), w, bandRows);
    allocImg_32f(rows.get(), w, 4);
    if (confidence) {
      allocImg_8u(confidenceMap.get(), w, h);
      checkStatus(setImg_8u(0, confidenceMap.get()), MemoryException{});
    }
  }
  ScopedImg<Plane8> allowance;      // S
  ScopedImg<Plane8> smoothed;       // S2: the allowance smoothed
  ScopedImg<Plane8> scratch;        // the smoothing's work image
  ScopedImg<Plane8> bandCost;       // D of one band
  ScopedImg<Plane8> bandScratch;    // X of one band: scratch, median work and insert mask
  ScopedImg<Frame8> bandValue;      // V of one band
  ScopedImg<Plane8> confidenceMap;  // F (confidence only)
  ScopedImg<PIMG<float>> rows;      // one row of the three weighted sums and of the weight total
  Slots slots;
};

// Rows r0 .. r0 + n - 1 of a record, as a record of its own.
Plane8 rowsOf(const Plane8* img, int r0, int n) {
  return Plane8{img->row(r0), img->step, img->width, n};
}
Frame8 rowsOf(const Frame8* img, int r0, int n) {
  return Frame8{{img->row(0, r0), img->row(1, r0), img->row(2, r0)}, img->step, img->width, n};
}

// One candidate: the value pair of frames 3 -+ v (offsets (vax, vay) and (vbx, vby) from the region's origin), and
// for the half-sample phases (u > 0) the cost pair of frames 3 -+ u measured against M; with u = 0 the value
// pair's own mismatch against the estimate is the cost.
struct CandidatePair {
  int u, cax, cay, cbx, cby;
  int v, vax, vay, vbx, vby;
};

// S = sat8(rne((sat8(|a1 - P| + |a2 - P|) + sat8(|b1 - P| + |b2 - P|)) / 2) - a), every plane read from its view.
void allowanceInto(PlaneAt<const u8> p, PlaneAt<const u8> a1, PlaneAt<const u8> a2, PlaneAt<const u8> b1,
                   PlaneAt<const u8> b2, u8 a, Plane8* s) {
  using namespace prim::sample;
  for (int y = 0; y < s->height; ++y) {
    const u8 *pr = p.row(y), *a1r = a1.row(y), *a2r = a2.row(y), *b1r = b1.row(y), *b2r = b2.row(y);
    u8* out = s->row(y);
#pragma omp simd
    for (int x = 0; x < s->width; ++x) {
      const u8 sa = addSat<u8>(absDiff<u8>(a1r[x], pr[x]), absDiff<u8>(a2r[x], pr[x]));
      const u8 sb = addSat<u8>(absDiff<u8>(b1r[x], pr[x]), absDiff<u8>(b2r[x], pr[x]));
      out[x] = subSat<u8>(halfSum<u8>(sa, sb), a);
    }
  }
}

// The blend of one phase over the region at (x0, y0) of the target, from the slots' costs and values; with a
// confidence map, F = rne(P / 2) of the weight total P.
void finishPhase(double strength, float p, Frame8* target, int x0, int y0, Slots* slots, PIMG<float>* rows,
                 Plane8* confidenceMap) {
  std::uint8_t table[kWeightTableSize];
  slotWeightTable(strength, table);
  const int w = rows->width, h = slots->costs()[0].height;
  float* sums[3] = {rows->row(0), rows->row(1), rows->row(2)};
  float* total = rows->row(3);
  for (int y = 0; y < h; ++y) {
    u8* out[3];
    for (int k = 0; k < 3; ++k) {
      out[k] = target->row(k, y0 + y) + x0;
#pragma omp simd
      for (int x = 0; x < w; ++x) sums[k][x] = static_cast<float>(out[k][x]) * p;
    }
    std::fill(total, total + w, p);
    for (int t = 0; t < slots->count(); ++t) {
      const u8* cost = slots->costs()[t].row(y);
      const Frame8& value = slots->values()[t];
      const u8 *v0 = value.row(0, y), *v1 = value.row(1, y), *v2 = value.row(2, y);
      for (int x = 0; x < w; ++x) {
        const float weight = table[cost[x]];
        total[x] += weight;
        sums[0][x] += weight * static_cast<float>(v0[x]);
        sums[1][x] += weight * static_cast<float>(v1[x]);
        sums[2][x] += weight * static_cast<float>(v2[x]);
      }
    }
    if (confidenceMap != nullptr) {
      u8* f = confidenceMap->row(y);
#pragma omp simd
      for (int x = 0; x < w; ++x) f[x] = prim::saturateFloat<u8>(0.5f * total[x]);
    }
#pragma omp simd
    for (int x = 0; x < w; ++x) total[x] = 1.f / total[x];
    for (int k = 0; k < 3; ++k) {
#pragma omp simd
      for (int x = 0; x < w; ++x) out[k][x] = prim::saturateFloat<u8>(sums[k][x] * total[x]);
    }
  }
}

template <class Log>
class Refiner {
 public:
  Refiner(const Frame8* frames, int w, int h, int k, bool confidence, Log& log)
      : frames_(frames), m_(&frames[kCentre]), w_(w), h_(h), work_(w, h, k, confidence), log_(log) {}

  void searchMotion() {
    const ImgSize size = makeSize(w_, h_);
    searchMotionSeq_8uP3(frames_, kCentre, kSr7YMarginX, kSr7YMarginY, &size, kRangeX, kRangeY, &gx_, &gy_);
  }

  // Phase (0, 0): pairs of frames 3 -+ v over a 5 x 5 grid of extra offsets, judged against the estimate.
  void phase00(float strength, float p, Frame8* p00) {
    pairs_.clear();
    for (int v = 1; v < kCentre; ++v)
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
          pairs_.push_back({0, 0, 0, 0, 0, v, -v * gx_ - j, -v * gy_ - i, v * gx_ + j, v * gy_ + i});
    gather(p00);
    finish(strength, p, p00, nullptr);
  }

  // Phases (1, 0) and (0, 1): the offset table along the shifted axis, five offsets l across it.
  void phaseAlongAxis(int px, float strength, float p, Frame8* target, const Frame8* p11) {
    const PlaneAt<const u8> est = planeAt(target, 0, kSr7YMarginX, kSr7YMarginY);
    const int ax = px, ay = 1 - px;  // the shifted axis
    // M at the sample and the next one along the axis; P11 at the sample and the one before it across the axis.
    allowanceInto(est, planeAt(m_, 0, kSr7YMarginX, kSr7YMarginY), planeAt(m_, 0, kSr7YMarginX + ax, kSr7YMarginY + ay),
                  planeAt(p11, 0, kSr7YMarginX, kSr7YMarginY), planeAt(p11, 0, kSr7YMarginX - ay, kSr7YMarginY - ax),
                  allowanceConstant(strength), work_.allowance.get());
    smoothAllowance();
    pairs_.clear();
    for (int l = -2; l <= 2; ++l)
      for (const Sr7YOffsets& r : sr7YOffsetTable) {
        const int u = r.u, v = r.v;
        if (px == 1)
          pairs_.push_back({u, r.e0 - u * gx_, -u * l - u * gy_, r.e1 + u * gx_, u * l + u * gy_,  //
                            v, r.f0 - v * gx_, -v * l - v * gy_, r.f1 + v * gx_, v * l + v * gy_});
        else
          pairs_.push_back({u, -u * l - u * gx_, r.e0 - u * gy_, u * l + u * gx_, r.e1 + u * gy_,  //
                            v, -v * l - v * gx_, r.f0 - v * gy_, v * l + v * gx_, r.f1 + v * gy_});
      }
    gather(target);
    finish(strength, p, target, nullptr);
  }

  // Phase (1, 1): a row of the table for each axis, rows 0 .. 3 on both (u = 2, v = 1), then rows 4 .. 7.
  void phase11(float strength, float p, Frame8* p11, bool confidence) {
    const PlaneAt<const u8> est = planeAt(p11, 0, kSr7YMarginX, kSr7YMarginY);
    allowanceInto(est, planeAt(m_, 0, kSr7YMarginX, kSr7YMarginY), planeAt(m_, 0, kSr7YMarginX + 1, kSr7YMarginY),
                  planeAt(m_, 0, kSr7YMarginX, kSr7YMarginY + 1), planeAt(m_, 0, kSr7YMarginX + 1, kSr7YMarginY + 1),
                  allowanceConstant(strength), work_.allowance.get());
    smoothAllowance();
    pairs_.clear();
    for (int block = 0; block < 2; ++block)
      for (int mx = 4 * block; mx < 4 * block + 4; ++mx)
        for (int my = 4 * block; my < 4 * block + 4; ++my) {
          const Sr7YOffsets &rx = sr7YOffsetTable[mx], &ry = sr7YOffsetTable[my];
          const int u = rx.u, v = rx.v;
          pairs_.push_back({u, rx.e0 - u * gx_, ry.e0 - u * gy_, rx.e1 + u * gx_, ry.e1 + u * gy_,  //
                            v, rx.f0 - v * gx_, ry.f0 - v * gy_, rx.f1 + v * gx_, ry.f1 + v * gy_});
        }
    gather(p11);
    finish(strength, p, p11, confidence ? work_.confidenceMap.get() : nullptr);
  }

  // F into plane 2 of the region of a phase image.
  void writeConfidence(Frame8* target) {
    const Plane8* f = work_.confidenceMap.get();
    copyPlane(planeAt(f, 0, 0), PlaneAt<u8>{target->row(2, kSr7YMarginY) + kSr7YMarginX, target->step}, w_, h_);
  }

 private:
  // The rows of one band: output rows y0 .. y1 - 1, the pre-median cost over rows a .. c - 1 and the cost pair's
  // sums over rows a .. b - 1, all within the region.
  struct Band {
    int y0, y1, a, c, b;
  };

  // The low byte of trunc(strength + 0.4) in double, held to 255.
  static u8 allowanceConstant(float strength) { return prim::truncate<u8>(static_cast<double>(strength) + 0.4); }

  void smoothAllowance() {
    copyPlane(planeAt(work_.allowance.get(), 0, 0), outAt(work_.smoothed.get()), w_, h_);
    gauss9_8u(work_.smoothed.get(), kAllowanceSigma, kAllowanceSigma, work_.scratch.get());
  }

  // Every candidate pair into the emptied slots, band by band; the log sees each candidate once, in the
  // first band, whose positions are the region's.
  void gather(const Frame8* estimate) {
    work_.slots.empty();
    for (int y0 = 0; y0 < h_; y0 += kBandRows) {
      const int y1 = std::min(h_, y0 + kBandRows);
      const Band band{y0, y1, std::max(0, y0 - 1), std::min(h_, y1 + 1), std::min(h_, y1 + 2)};
      for (const CandidatePair& pair : pairs_) {
        if (y0 == 0) {
          form(estimate, pair, band, log_);
        } else {
          NoCandidateLog quiet;
          form(estimate, pair, band, quiet);
        }
      }
    }
  }

  // One candidate over one band: its cost and value, the median of the cost, the sorted insert of the band's rows.
  template <class L>
  void form(const Frame8* estimate, const CandidatePair& pair, const Band& band, L& log) {
    const int rows = band.c - band.a, y = kSr7YMarginY + band.a;
    Plane8 cost = rowsOf(work_.bandCost.get(), 0, rows);
    Plane8 scratch = rowsOf(work_.bandScratch.get(), 0, rows);
    Frame8 value = rowsOf(work_.bandValue.get(), 0, rows);
    const Frame8 *va = &frames_[kCentre - pair.v], *vb = &frames_[kCentre + pair.v];
    if (pair.u == 0) {
      pairCandidate_8uP3(estimate, va, vb, kSr7YMarginX, y, pair.vax, pair.vay, pair.vbx, pair.vby, &cost, &value, log);
    } else {
      // The cost pair against M, less the smoothed allowance, then the value pair's mismatch against the estimate.
      Plane8 sums = rowsOf(work_.bandCost.get(), 0, band.b - band.a);
      Plane8 sumScratch = rowsOf(work_.bandScratch.get(), 0, band.b - band.a);
      pairCostRows_8u(m_, &frames_[kCentre - pair.u], &frames_[kCentre + pair.u], kSr7YMarginX, y, pair.cax, pair.cay,
                      pair.cbx, pair.cby, &sums, &sumScratch, log);
      const Plane8 s2 = rowsOf(work_.smoothed.get(), band.a, rows);
      checkStatus(prim::sub(cost.data, cost.step, s2.data, s2.step, cost.data, cost.step, prim::Size{w_, rows}),
                  MemoryException{});
      const Plane8 s = rowsOf(work_.allowance.get(), band.a, rows);
      pairCandidateAdd_8uP3(estimate, va, vb, kSr7YMarginX, y, pair.vax, pair.vay, pair.vbx, pair.vby, &cost, &s,
                            &value, log);
    }
    median3VH_8u(&cost, &scratch);
    const int out = band.y1 - band.y0, skip = band.y0 - band.a;
    const Plane8 bandCost = rowsOf(&cost, skip, out);
    const Frame8 bandValue = rowsOf(&value, skip, out);
    Plane8 mask = rowsOf(&scratch, 0, out);
    Plane8 costSlots[kMaxSlots];
    Frame8 valueSlots[kMaxSlots];
    for (int t = 0; t < work_.slots.count(); ++t) {
      costSlots[t] = rowsOf(&work_.slots.costs()[t], band.y0, out);
      valueSlots[t] = rowsOf(&work_.slots.values()[t], band.y0, out);
    }
    insertKMinP3_8u(&bandCost, costSlots, &bandValue, valueSlots, work_.slots.count(), &mask, log);
  }

  void finish(float strength, float p, Frame8* target, Plane8* confidenceMap) {
    finishPhase(strength, p, target, kSr7YMarginX, kSr7YMarginY, &work_.slots, work_.rows.get(), confidenceMap);
  }

  const Frame8* frames_;
  const Frame8* m_;
  int w_, h_;
  int gx_ = 0, gy_ = 0;
  Work work_;
  Log& log_;
  std::vector<CandidatePair> pairs_;
};

template <class Log>
int sr2x7Y(const Frame8* list, int c, Frame8* p00, Frame8* p10, Frame8* p01, Frame8* p11, const float* strength,
           const float* prior, int k, int confidence, Log& log) {
  Frame8* const phases[4] = {p00, p10, p01, p11};
  if (list == nullptr || c < kCentre) return 0;
  // Only the seven records about the centre are read: from here on they are frames[0 .. 6].
  const Frame8* const frames = list + (c - kCentre);
  for (const Frame8* phase : phases)
    if (phase == nullptr) return 0;
  const Frame8* m = &frames[kCentre];
  if (!wellFormed(m)) return 0;

  const int width = m->width, height = m->height;
  const long long w = static_cast<long long>(width) - 2 * kSr7YMarginX;
  const long long h = static_cast<long long>(height) - 2 * kSr7YMarginY;
  bool accepted = w >= 2 && h >= 2 && k >= 1 && k <= kMaxSlots && strength != nullptr && prior != nullptr;
  for (int f = 0; f <= 2 * kCentre; ++f) accepted = accepted && covers(&frames[f], width, height);
  for (const Frame8* phase : phases) accepted = accepted && covers(phase, width, height);
  if (!accepted) {
    for (Frame8* phase : phases) checkStatus(copyImg_8u_P3(m, phase), MemoryException{});
    return 0;
  }

  float p[4];
  for (int i = 0; i < 4; ++i) p[i] = priorWeight(prior[i]);
  phaseFilter_8uC3(m, p00, 0, 0);
  phaseFilter_8uC3(m, p10, 1, 0);
  phaseFilter_8uC3(m, p01, 0, 1);
  phaseFilter_8uC3(m, p11, 1, 1);
  if (std::none_of(strength, strength + 4, [](float s) { return s >= kSkipBelow; })) return 1;

  bool refine[4];
  for (int i = 0; i < 4; ++i) refine[i] = static_cast<double>(strength[i]) > kRefineAbove;
  Refiner<Log> refiner(frames, static_cast<int>(w), static_cast<int>(h), k, confidence != 0, log);
  refiner.searchMotion();
  if (refine[0]) refiner.phase00(strength[0], p[0], p00);
  if (refine[1]) refiner.phaseAlongAxis(1, strength[1], p[1], p10, p11);
  if (refine[2]) refiner.phaseAlongAxis(0, strength[2], p[2], p01, p11);
  if (refine[3]) refiner.phase11(strength[3], p[3], p11, confidence != 0);
  if (confidence != 0)
    for (Frame8* phase : phases) refiner.writeConfidence(phase);
  return 1;
}

}  // namespace

int sr_2X_7YFrameYCbCr(const Frame8* frames, int c, Frame8* p00, Frame8* p10, Frame8* p01, Frame8* p11,
                       const float strength[4], const float prior[4], int candidates, int confidence) {
  NoCandidateLog log;
  return sr2x7Y(frames, c, p00, p10, p01, p11, strength, prior, candidates, confidence, log);
}

template <class Log>
int sr_2X_7YFrameYCbCr(const Frame8* frames, int c, Frame8* p00, Frame8* p10, Frame8* p01, Frame8* p11,
                       const float strength[4], const float prior[4], int candidates, int confidence, Log& log) {
  return sr2x7Y(frames, c, p00, p10, p01, p11, strength, prior, candidates, confidence, log);
}

template int sr_2X_7YFrameYCbCr<CandidateRecorder>(const Frame8*, int, Frame8*, Frame8*, Frame8*, Frame8*,
                                                   const float[4], const float[4], int, int, CandidateRecorder&);

}  // namespace rklib

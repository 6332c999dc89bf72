#include "rklib/src/multiframe/sr_7luma.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "prim/arith/add_sub.h"
#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "rkdll/src/foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/multiframe/candidate_slots.h"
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

constexpr int kCentre = 3;    // the list is frames[0 .. 6]
constexpr int kMaxSlots = 8;  // K runs from 1 to 8
constexpr int kRangeX = 4;    // motion search ranges per frame step
constexpr int kRangeY = 3;
constexpr float kSkipBelow = 0.51f;    // every strength below it: the estimates only
constexpr double kRefineAbove = 0.51;  // a phase is refined above it
constexpr float kAllowanceSigma = 2.5f;

// A record whose every plane has a block, with a positive size and rows at least as long as its width.
bool wellFormed(const Frame8* img) {
  return img->width > 0 && img->height > 0 && std::abs(static_cast<long long>(img->step)) >= img->width &&
         holds(img, img->width, img->height);
}
bool covers(const Frame8* img, int width, int height) {
  return wellFormed(img) && img->width >= width && img->height >= height;
}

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
        setImg_8u(0, &plane);
      }
    }
  }

  void empty() {
    for (int i = 0; i < k_; ++i) setImg_8u(255, &cost_[i]);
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

// The work images of one call, all of the region's size.
struct Work {
  Work(int w, int h, int k, bool confidence) : slots(w, h, k) {
    allocImg3_8u(value.get(), w, h);
    for (ScopedImg<Plane8>* img : {&allowance, &smoothed, &cost, &scratch}) allocImg_8u(img->get(), w, h);
    allocImg_32f(rows.get(), w, 4);
    if (confidence) {
      allocImg_8u(confidenceMap.get(), w, h);
      setImg_8u(0, confidenceMap.get());
    }
  }
  ScopedImg<Frame8> value;          // V: the candidate's value
  ScopedImg<Plane8> allowance;      // S
  ScopedImg<Plane8> smoothed;       // S2: the allowance smoothed
  ScopedImg<Plane8> cost;           // D
  ScopedImg<Plane8> scratch;        // X: scratch, median work and insert mask
  ScopedImg<Plane8> confidenceMap;  // F (confidence only)
  ScopedImg<PIMG<float>> rows;      // one row of the three weighted sums and of the weight total
  Slots slots;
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
      for (int x = 0; x < w; ++x) f[x] = prim::sample::roundFloat<u8>(0.5f * total[x]);
    }
#pragma omp simd
    for (int x = 0; x < w; ++x) total[x] = 1.f / total[x];
    for (int k = 0; k < 3; ++k) {
#pragma omp simd
      for (int x = 0; x < w; ++x) out[k][x] = prim::sample::roundFloat<u8>(sums[k][x] * total[x]);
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
    work_.slots.empty();
    for (int v = 1; v < kCentre; ++v)
      for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
          pairCandidate_8uP3(p00, &frames_[kCentre - v], &frames_[kCentre + v], kSr7YMarginX, kSr7YMarginY,
                             -v * gx_ - j, -v * gy_ - i, v * gx_ + j, v * gy_ + i, work_.cost.get(), work_.value.get(),
                             log_);
          insertCandidate();
        }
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
    work_.slots.empty();
    for (int l = -2; l <= 2; ++l)
      for (const Sr7YOffsets& r : sr7YOffsetTable) {
        const int cu = r.u * l, cv = r.v * l;  // across the axis
        if (px == 1)
          candidate(target, r.u, r.e0 - r.u * gx_, -cu - r.u * gy_, r.e1 + r.u * gx_, cu + r.u * gy_, r.v,
                    r.f0 - r.v * gx_, -cv - r.v * gy_, r.f1 + r.v * gx_, cv + r.v * gy_);
        else
          candidate(target, r.u, -cu - r.u * gx_, r.e0 - r.u * gy_, cu + r.u * gx_, r.e1 + r.u * gy_, r.v,
                    -cv - r.v * gx_, r.f0 - r.v * gy_, cv + r.v * gx_, r.f1 + r.v * gy_);
      }
    finish(strength, p, target, nullptr);
  }

  // Phase (1, 1): a row of the table for each axis, rows 0 .. 3 on both (u = 2, v = 1), then rows 4 .. 7.
  void phase11(float strength, float p, Frame8* p11, bool confidence) {
    const PlaneAt<const u8> est = planeAt(p11, 0, kSr7YMarginX, kSr7YMarginY);
    allowanceInto(est, planeAt(m_, 0, kSr7YMarginX, kSr7YMarginY), planeAt(m_, 0, kSr7YMarginX + 1, kSr7YMarginY),
                  planeAt(m_, 0, kSr7YMarginX, kSr7YMarginY + 1), planeAt(m_, 0, kSr7YMarginX + 1, kSr7YMarginY + 1),
                  allowanceConstant(strength), work_.allowance.get());
    smoothAllowance();
    work_.slots.empty();
    for (int block = 0; block < 2; ++block)
      for (int mx = 4 * block; mx < 4 * block + 4; ++mx)
        for (int my = 4 * block; my < 4 * block + 4; ++my) {
          const Sr7YOffsets &rx = sr7YOffsetTable[mx], &ry = sr7YOffsetTable[my];
          const int u = rx.u, v = rx.v;
          candidate(p11, u, rx.e0 - u * gx_, ry.e0 - u * gy_, rx.e1 + u * gx_, ry.e1 + u * gy_, v, rx.f0 - v * gx_,
                    ry.f0 - v * gy_, rx.f1 + v * gx_, ry.f1 + v * gy_);
        }
    finish(strength, p, p11, confidence ? work_.confidenceMap.get() : nullptr);
  }

  // F into plane 2 of the region of a phase image.
  void writeConfidence(Frame8* target) {
    const Plane8* f = work_.confidenceMap.get();
    copyPlane(planeAt(f, 0, 0), PlaneAt<u8>{target->row(2, kSr7YMarginY) + kSr7YMarginX, target->step}, w_, h_);
  }

 private:
  // The low byte of trunc(strength + 0.4) in double, held to 255.
  static u8 allowanceConstant(float strength) { return prim::truncate<u8>(static_cast<double>(strength) + 0.4); }

  void smoothAllowance() {
    copyPlane(planeAt(work_.allowance.get(), 0, 0), outAt(work_.smoothed.get()), w_, h_);
    gauss9_8u(work_.smoothed.get(), kAllowanceSigma, kAllowanceSigma, work_.scratch.get());
  }

  // A cost pair of frames 3 -+ u measured against M, less the smoothed allowance, then the value pair of frames
  // 3 -+ v added by its own mismatch against the estimate; (ax, ay), (bx, by) are the earlier and the later
  // frame's offsets from the region's origin.
  void candidate(const Frame8* estimate, int u, int cax, int cay, int cbx, int cby, int v, int vax, int vay, int vbx,
                 int vby) {
    Plane8* cost = work_.cost.get();
    pairCostRows_8u(m_, &frames_[kCentre - u], &frames_[kCentre + u], kSr7YMarginX, kSr7YMarginY, cax, cay, cbx, cby,
                    cost, work_.scratch.get(), log_);
    const Plane8* s2 = work_.smoothed.get();
    checkStatus(prim::sub(cost->data, cost->step, s2->data, s2->step, cost->data, cost->step, prim::Size{w_, h_}),
                MemoryException{});
    pairCandidateAdd_8uP3(estimate, &frames_[kCentre - v], &frames_[kCentre + v], kSr7YMarginX, kSr7YMarginY, vax, vay,
                          vbx, vby, cost, work_.allowance.get(), work_.value.get(), log_);
    insertCandidate();
  }

  void insertCandidate() {
    median3VH_8u(work_.cost.get(), work_.scratch.get());
    insertKMinP3_8u(work_.cost.get(), work_.slots.costs(), work_.value.get(), work_.slots.values(), work_.slots.count(),
                    work_.scratch.get(), log_);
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
};

template <class Log>
int sr2x7Y(const Frame8* frames, int c, Frame8* p00, Frame8* p10, Frame8* p01, Frame8* p11, const float* strength,
           const float* prior, int k, int confidence, Log& log) {
  Frame8* const phases[4] = {p00, p10, p01, p11};
  if (frames == nullptr || c != kCentre) return 0;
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
    for (Frame8* phase : phases) copyImg_8u_P3(m, phase);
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

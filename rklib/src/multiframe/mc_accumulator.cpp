/*
 * Holds per-sample candidate slots for a region at (x0, y0) of a target image and blends them into
 * that target. The constructor, and later refit, lay out per slot a cost plane, an optional
 * payload plane and the value planes in one zeroed block, each plane on its own stride. insert and
 * insertRows pass a candidate's cost, value and payload, band by band, to a fused or multi-pass
 * slot insert that also uses the shared mask. finish turns each slot's cost, or its payload less a
 * base, into a weight, uses the target's current value weighted by the prior as a further
 * candidate, and writes the weighted mean back over the target. Along the way it can fill a
 * confidence map. clampSlots bounds slot values between two images by luma.
 */
#include "rklib/src/multiframe/mc_accumulator.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>

#include "prim/arith/sample_arith.h"
#include "prim/core/saturate.h"
#include "prim/lut/lut.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/records/work_image.h"
#include "rklib/src/multiframe/planes.h"
#include "rklib/src/multiframe/slot_insert.h"
#include "rklib/src/multiframe/weight_tables.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class T>
void fill(PIMG<T>* img, T value) {
  for (int y = 0; y < img->height; ++y) std::fill(img->row(y), img->row(y) + img->width, value);
}

// ---- The row steps of finish: each one loop of independent samples.

// sums = target x P.
template <class T>
void startSums(const T* __restrict target, float p, float* __restrict sums, int w) {
#pragma omp simd
  // Starting each plane's sum at target x P makes the target's current value the prior candidate,
  // with weight P.
  for (int x = 0; x < w; ++x) sums[x] = static_cast<float>(target[x]) * p;
}

// The 8-bit weights of one slot's row: table[d - base], 0 where the slot is empty.
void tableWeights(const std::uint8_t* __restrict cost, const std::uint8_t* __restrict d,
                  const std::uint8_t* __restrict base, const std::int32_t* __restrict table, float* __restrict weight,
                  int w) {
  for (int x = 0; x < w; ++x) {
    // With a base, the table is indexed by payload less base, saturated at 0. For example, payload
    // 30 over base 20 reads table[10], and a payload below its base reads table[0]. An empty slot
    // (cost 255) weighs 0 whatever the index.
    const std::uint8_t di = base != nullptr ? prim::sample::subSat<std::uint8_t>(d[x], base[x]) : d[x];
    weight[x] = cost[x] == 255 ? 0.f : static_cast<float>(table[di]);
  }
}

template <class T>
void dropEmpty(const T* __restrict cost, float* __restrict weight, int w) {
  // The empty cost of each sample type: the largest 8-bit value, or the largest signed 16-bit
  // value.
  constexpr T kEmpty = sizeof(T) == 1 ? T(255) : T(32767);
#pragma omp simd
  for (int x = 0; x < w; ++x) weight[x] = cost[x] == kEmpty ? 0.f : weight[x];
}

void addWeights(const float* __restrict weight, float* __restrict total, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) total[x] += weight[x];
}

// sums += weight x value: the product rounded to float, then the sum.
template <class T>
void addWeighted(const float* __restrict weight, const T* __restrict value, float* __restrict sums, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) sums[x] += weight[x] * static_cast<float>(value[x]);
}

// The confidence map: (total - P) x scale / count, rounded and saturated, negatives at 0.
template <class T>
void meanWeight(const float* __restrict total, float p, float scale, float count, T* __restrict conf, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) {
    const float excess = total[x] - p;
    // Dividing by count gives the candidates' mean weight per slot, excluding the prior. For
    // example, an 8-bit total of 301 with P 51 and count 2 gives 125. The scale == 1 branch skips
    // the multiply, so the 8-bit map is exactly excess / count.
    const T v = prim::saturateFloat<T>(scale == 1.f ? excess / count : excess * scale / count);
    conf[x] = v < T(0) ? T(0) : v;
  }
}

void reciprocals(const float* __restrict total, float* __restrict recip, int w) {
#pragma omp simd
  // A zero total yields infinity or NaN here; blend ignores those samples because it tests the
  // total itself.
  for (int x = 0; x < w; ++x) recip[x] = 1.f / total[x];
}

// out = sums x (1 / total), rounded and saturated, where the weight total is positive; elsewhere out keeps its value.
template <class T>
void blend(const float* __restrict sums, const float* __restrict recip, const float* __restrict total,
           T* __restrict out, int w) {
#pragma omp simd
  for (int x = 0; x < w; ++x) {
    const T v = prim::saturateFloat<T>(sums[x] * recip[x]);
    // A sample whose total is 0 (prior 0 and every slot empty or weightless) keeps the target's
    // current value.
    out[x] = total[x] > 0.f ? v : out[x];
  }
}

}  // namespace

template <class T, class Value>
CandidateAccumulator<T, Value>::CandidateAccumulator(int width, int height, int x0, int y0, int count, bool payload,
                                                     bool confidence)
    : payloadFlag_(payload),
      confidenceFlag_(confidence),
      count_(std::clamp(count, 0, kMaxCount)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      x0_(x0),
      y0_(y0) {
  const int w = width_, h = height_;
  // An empty region allocates nothing; such an accumulator cannot be refit later, since refit
  // requires the slot block.
  if (static_cast<long long>(w) * h == 0) return;
  allocImg(rows_.get(), makeSize(w, kPlanes + 2));
  allocImg(mask_.get(), makeSize(w, h));
  // Plane q of the block starts q strides in; a stride is the plane rounded up to whole pages plus five cache
  // lines, so that up to 64 planes start in different cache sets.
  const std::size_t step = rowStep(w);
  // Example: step 704 and h 36 give 25344 bytes, which round up to 28672; adding 320 gives a
  // stride of 28992.
  const std::size_t stride = (step * static_cast<std::size_t>(h) + 4095) / 4096 * 4096 + 5 * 64;
  const std::size_t planes = static_cast<std::size_t>(count_) * planesPerSlot();
  if (planes > 0) {
    // Guards the stride x planes product and the int step that the slot records store, before
    // allocating.
    if (stride > std::numeric_limits<std::size_t>::max() / planes || step > std::numeric_limits<int>::max())
      throw MemoryException{};
    slotBlock_.reset(prim::alignedAlloc(stride * planes));
    if (!slotBlock_) throw MemoryException{};
    stride_ = stride;
    // Zeroed whole, once: the value slots start at 0, and every byte a later refit lays out anew (rows and columns
    // no region held before) reads as 0 until a candidate is written there.
    std::memset(slotBlock_.get(), 0, stride * planes);
  }
  layOutSlots(step);
  emptySlots();
  if (confidenceFlag_) {
    allocImg(confidence_.get(), makeSize(w, h));
    fill(confidence_.get(), T(0));
  }
}

template <class T, class Value>
std::size_t CandidateAccumulator<T, Value>::rowStep(int width) {
  // Row bytes rounded up to prim::kRowAlignment. For example, with an alignment of 64, a 100-wide
  // 16-bit row of 200 bytes becomes 256.
  return (static_cast<std::size_t>(width) * sizeof(T) + prim::kRowAlignment - 1) / prim::kRowAlignment *
         prim::kRowAlignment;
}

template <class T, class Value>
int CandidateAccumulator<T, Value>::planesPerSlot() const {
  // For example, three-plane values with payload take 1 + 1 + 3 = 5 planes per slot.
  return 1 + (payloadFlag_ ? 1 : 0) + kPlanes;
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::layOutSlots(std::size_t step) {
  auto* base = static_cast<std::uint8_t*>(slotBlock_.get());
  const int w = width_, h = height_;
  std::size_t q = 0;
  // Each call returns the next whole stride, in the order cost, payload, values for slot 0, then
  // slot 1, and so on, so the layout depends only on count, payload and kPlanes.
  auto nextPlane = [&] { return PIMG<T>{reinterpret_cast<T*>(base + stride_ * q++), static_cast<int>(step), w, h}; };
  for (int k = 0; k < count_; ++k) {
    costSlots_[k] = nextPlane();
    if (payloadFlag_) payloadSlots_[k] = nextPlane();
    if constexpr (kPlanes == 3) {
      // The three value planes share one step and size; their data pointers come from the next
      // three strides.
      valueSlots_[k] = Value{{nullptr, nullptr, nullptr}, static_cast<int>(step), w, h};
      for (int p = 0; p < 3; ++p) valueSlots_[k].data[p] = nextPlane().data;
    } else {
      valueSlots_[k] = nextPlane();
    }
  }
}

template <class T, class Value>
bool CandidateAccumulator<T, Value>::refit(int width, int height, int x0, int y0) {
  const int w = std::max(width, 0), h = std::max(height, 0);
  // Fails and leaves the old layout and size in place when the new region is empty, nothing was
  // ever allocated, or a plane of the new size would overrun one stride.
  if (static_cast<long long>(w) * h == 0 || !slotBlock_) return false;
  const std::size_t step = rowStep(w);
  if (step * static_cast<std::size_t>(h) > stride_) return false;
  coverWork(rows_.get(), w, kPlanes + 2);
  coverWork(mask_.get(), w, h);
  if (confidenceFlag_ && (confidence_->width != w || confidence_->height != h)) {
    releaseImg(confidence_.get());
    allocImg(confidence_.get(), makeSize(w, h));
  }
  // The confidence map is zeroed on every refit but reallocated only when its size changes.
  if (confidenceFlag_) fill(confidence_.get(), T(0));
  width_ = w;
  height_ = h;
  x0_ = x0;
  y0_ = y0;
  // Laying out again with the new step reinterprets the same bytes in place. No slot block is
  // allocated again.
  layOutSlots(step);
  emptySlots();
  return true;
}

template <class T, class Value>
int CandidateAccumulator<T, Value>::clampSlot(int i) const {
  return std::clamp(i, 0, count_ - 1);
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::emptySlots() {
  for (int k = 0; k < count_; ++k) {
    // Only costs and payloads return to the empty cost. Value planes keep their bytes, which carry
    // no weight while their cost is empty.
    fill(&costSlots_[k], kEmptyCost);
    if (payloadFlag_) fill(&payloadSlots_[k], kEmptyCost);
  }
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::insert(const PIMG<T>* cost, const Value* value, const PIMG<T>* payload, int lo,
                                            int hi) {
  // The whole region height is treated as one band.
  insertRows(cost, value, payload, lo, hi, 0, height_);
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::insertRows(const PIMG<T>* cost, const Value* value, const PIMG<T>* payload,
                                                int lo, int hi, int first, int last) {
  const int w = width_;
  first = std::max(first, 0);
  last = std::min(last, height_);
  const int rows = last - first;
  // The band is clipped to the region first. For example, first -5 and last 3 cover rows 0 .. 2.
  // After clipping, no slots, no width or no rows means there is nothing to insert.
  if (count_ == 0 || w == 0 || rows <= 0) return;
  lo = clampSlot(lo);
  hi = clampSlot(hi);
  // Slot indices are clamped before this test, so lo 9 and hi 2 with count 4 become 3 and 2 and
  // insert nothing.
  if (lo > hi) return;
  // The candidate images are sized to the band (rows rows), not the region: their row 0 pairs with
  // slot row first.
  const bool sized = cost != nullptr && value != nullptr && holds(cost, w, rows) && holds(value, w, rows) &&
                     (!payloadFlag_ || (payload != nullptr && holds(payload, w, rows)));
  assert(sized);
  if (!sized) return;
  // Every slot plane and the mask start at the band's first row, so that the insert below sees a region of its own.
  SlotPlanes<T, kPlanes> p;
  p.cost = {cost->data, cost->step};
  if (payloadFlag_) p.payload = {payload->data, payload->step};
  for (int k = 0; k < kPlanes; ++k) {
    const PIMG<T> plane = planeRecord(value, k);
    p.value[k] = {plane.data, plane.step};
  }
  for (int i = lo; i <= hi; ++i) {
    p.slotCost[i] = {costSlots_[i].row(first), costSlots_[i].step};
    if (payloadFlag_) p.slotPayload[i] = {payloadSlots_[i].row(first), payloadSlots_[i].step};
    for (int k = 0; k < kPlanes; ++k) {
      const PIMG<T> plane = planeRecord(&valueSlots_[i], k);
      p.slotValue[i][k] = {plane.row(first), plane.step};
    }
  }
  p.mask = mask_->row(first);
  p.maskStep = mask_->step;
  // The hook selects the multi-pass insert or the fused one; both receive the same planes, slot
  // range and band.
  if (hooks::slotPassesOn())
    insertPasses(p, p.mask, p.maskStep, lo, hi, w, rows);
  else
    insertFused(p, lo, hi, w, rows);
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::finish(float s, float prior, Value* target, const PIMG<T>* base, int first,
                                            int last) {
  constexpr bool kEightBit = sizeof(T) == 1;
  const int w = width_, h = height_;
  if (static_cast<long long>(w) * h == 0) return;
  // The target must hold the region at (x0, y0), and the base must hold the region's size.
  // Otherwise the call asserts and writes nothing.
  const bool inside = target != nullptr && x0_ >= 0 && y0_ >= 0 && holds(target, x0_ + w, y0_ + h) &&
                      (base == nullptr || holds(base, w, h));
  assert(inside);
  if (!inside) return;
  // count 0 gives lo 0 and hi -1, so the slot loop is skipped and only the prior survives.
  const int lo = count_ == 0 ? 0 : clampSlot(first);
  const int hi = count_ == 0 ? -1 : clampSlot(last);
  const bool weighs = s > 0;  // NaN too weighs nothing

  // 8-bit: the table with its last entry 0, so that the empty cost weighs nothing without a base.
  std::int32_t table[kWeightTableSize] = {};
  if (kEightBit && weighs) {
    std::uint8_t bytes[kWeightTableSize];
    expWeightTable(static_cast<double>(s), 255.0, bytes);
    std::copy(bytes, bytes + kWeightTableSize, table);
    table[kWeightTableSize - 1] = 0;
  }
  // 16-bit: the curve, its strength held finite and its last knot above every other one.
  ExpWeightCurve curve{};
  if (!kEightBit && weighs) {
    curve = expWeightCurve(std::min(s, std::numeric_limits<float>::max()), 131072.f, 1e-11f);
    float& lastLevel = curve.levels[kExpCurveKnots - 1];
    lastLevel = std::max(lastLevel, 2.f * curve.levels[kExpCurveKnots - 2]);
  }

  // The 8-bit prior weight is scaled to the table's 0 .. 255 range; for example, prior 0.2 weighs
  // 51.
  const float p = kEightBit ? 255.f * prior : prior;
  float* sums[kPlanes];
  for (int k = 0; k < kPlanes; ++k) sums[k] = rows_->row(k);
  float* total = rows_->row(kPlanes);
  float* weight = rows_->row(kPlanes + 1);
  const float n = static_cast<float>(count_);

  for (int y = 0; y < h; ++y) {
    T* out[kPlanes];
    for (int k = 0; k < kPlanes; ++k) {
      out[k] = planeRecord(target, k).row(y0_ + y) + x0_;
      // Each plane's sum starts from the target's own row, which blend later overwrites, so the
      // prior is the value before this finish.
      startSums(out[k], p, sums[k], w);
    }
    std::fill(total, total + w, p);
    // When weighs is false, only the prior enters, and each target sample is recomputed from its
    // own value; a prior of 0 leaves it untouched.
    for (int i = lo; weighs && i <= hi; ++i) {
      const T* c = costSlots_[i].row(y);
      const T* d = payloadFlag_ ? payloadSlots_[i].row(y) : c;
      const T* b = base != nullptr ? base->row(y) : nullptr;
      if constexpr (kEightBit) {
        tableWeights(c, d, b, table, weight, w);
      } else {
        for (int x = 0; x < w; ++x) {
          const T di = b != nullptr ? prim::sample::subSat<T>(d[x], b[x]) : d[x];
          // 16-bit: the payload less the base (saturating), raised to at least 1, becomes the
          // input of the piecewise-linear curve looked up below.
          weight[x] = static_cast<float>(std::max<int>(di, 1));
        }
        checkStatus(prim::lookupLinear(weight, rows_->step, weight, rows_->step, prim::Size{w, 1}, curve.levels,
                                       curve.values, kExpCurveKnots),
                    MemoryException{});
        // The curve lookup gives every input a weight, including the empty cost, so empty slots
        // are zeroed after it.
        dropEmpty(c, weight, w);
      }
      addWeights(weight, total, w);
      for (int k = 0; k < kPlanes; ++k) addWeighted(weight, planeRecord(&valueSlots_[i], k).row(y), sums[k], w);
    }
    if (confidenceFlag_) {
      // The confidence is the mean candidate weight per slot. It is stored as is for 8-bit, and
      // multiplied by 32767 for 16-bit.
      if constexpr (kEightBit)
        meanWeight(total, p, 1.f, n, confidence_->row(y), w);
      else
        meanWeight(total, p, 32767.f, n, confidence_->row(y), w);
    }
    // The weight row is reused for the reciprocals, because every slot's weights have already been
    // summed.
    reciprocals(total, weight, w);
    for (int k = 0; k < kPlanes; ++k) blend(sums[k], weight, total, out[k], w);
  }
}

template <class T, class Value>
void CandidateAccumulator<T, Value>::clampSlots(const Value* lower, const Value* upper, int first, int last) {
  const int w = width_, h = height_;
  if (count_ == 0 || static_cast<long long>(w) * h == 0) return;
  const bool sized = lower != nullptr && upper != nullptr && holds(lower, w, h) && holds(upper, w, h);
  assert(sized);
  if (!sized) return;
  const int lo = clampSlot(first), hi = clampSlot(last);
  for (int i = lo; i <= hi; ++i)
    for (int y = 0; y < h; ++y) {
      T* v[kPlanes];
      const T* l[kPlanes];
      const T* u[kPlanes];
      for (int k = 0; k < kPlanes; ++k) {
        v[k] = planeRecord(&valueSlots_[i], k).row(y);
        l[k] = planeRecord(lower, k).row(y);
        u[k] = planeRecord(upper, k).row(y);
      }
      for (int x = 0; x < w; ++x) {
        // A value whose luma is above the upper bound is replaced by the upper bound first; that
        // result is then tested against the lower bound, so crossed bounds favour the lower one.
        // For example, value Y 200, upper 150, lower 160: 150 is below 160, so all planes come
        // from the lower bound.
        const T* const* from = v[0][x] > u[0][x] ? u : nullptr;
        const T v0 = from != nullptr ? u[0][x] : v[0][x];
        if (v0 < l[0][x]) from = l;
        if (from == nullptr) continue;
        for (int k = 0; k < kPlanes; ++k) v[k][x] = from[k][x];
      }
    }
}

// This file provides three instantiations: 8-bit three-plane values, 8-bit one-plane values and
// 16-bit one-plane values.
template class CandidateAccumulator<unsigned char, PIMG3<unsigned char>>;
template class CandidateAccumulator<unsigned char, PIMG<unsigned char>>;
template class CandidateAccumulator<short, PIMG<short>>;

}  // namespace rklib

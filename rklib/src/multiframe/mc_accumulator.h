// Candidate accumulators: per pixel of a work region, the best `count` candidates (at most 12) sorted by ascending
// cost, blended at the end into a target image with weights that fall off as a Gaussian of the cost, the target's
// own value taking part as a prior.
//
// McAccumulator: 8-bit candidates with three value planes (Y, Cb, Cr). McAccumulator2X<T>, T = unsigned char or
// short: candidates with one value plane. Both are one template, CandidateAccumulator<T, Value>.
//
// Life: construct, insert (and clampSlots) any number of times, finish, destroy. One thread at a time, except
// insertRows on disjoint rows.
//
// - Constructor (width, height, x0, y0, count, payload flag, confidence flag): every cost slot (and, with the
//   payload flag, every payload slot) holds the empty cost, 255 or 32767; every value slot holds 0. A region
//   without area leaves every record empty; count is held to 0 .. 12. MemoryException when memory is short (what
//   was built is released).
// - insert(cost, value, payload, lo, hi): per pixel the candidate lands before the first slot of lo..hi whose cost
//   is strictly greater than its own (signed for 16-bit costs), the later slots move on by one and slot hi's
//   candidate drops out; of equal costs the earlier candidate stays ahead. lo and hi are clamped to 0 .. count - 1.
//   The payload image (another cost, moved with the candidate and weighted instead of the cost in finish) is read
//   only with the payload flag. Candidate images have the region's size and are read from their first sample.
// - finish(s, prior, target, base, first, last): first and last clamped to 0 .. count - 1; per pixel and plane of
//   the target's region at (x0, y0) the result is (P t + sum of w_i v_i) / (P + sum of w_i) over slots
//   first..last, rounded to nearest (ties to even) and saturated; d_i is the slot's payload (payload flag) or cost,
//   less the base image when one is given (saturated at 0, or to the 16-bit range).
//     8-bit:  P = 255 prior; w_i = table[d_i], table[i] = trunc(255 exp(-(i / s)^2)) in double, table[255] = 0.
//     16-bit: P = prior; w_i = the Gaussian curve of s at max(d_i, 1) (weight_tables.h, last knot 131072 with
//             weight 1e-11), in single precision.
//   A slot whose cost still holds the empty cost weighs 0 (with a base too), and s <= 0 or NaN weighs every slot 0.
//   Where the weight total is not positive (prior 0 and no weight) the target keeps its value. With the confidence
//   flag the confidence map becomes (total - P) / count (8-bit) or max(0, (total - P) x 32767 / count) (16-bit),
//   rounded and saturated: the mean slot weight. The slots are not reset.
// - clampSlots(lower, upper, first, last): for each slot of first..last (clamped), where the value's plane 0 lies
//   above upper's, the slot takes all of upper's planes; then, where it lies below lower's, all of lower's. Costs
//   are not touched; where lower exceeds upper the slot ends with lower's values.
//
// Every per-pixel step runs in one pass over the slots per call: the insert is the fused sorted insert of
// slot_insert.h (hooks::useSlotPasses selects the pass-per-slot form), the weights are looked up directly.
// insert() with a trailing candidate log (candidate_seam.h) records inserted(lo, hi) as passed, then inserts.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "prim/core/alloc.h"
#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

template <class T, class Value>
class CandidateAccumulator {
  static_assert(std::is_same_v<Value, PIMG<T>> || std::is_same_v<Value, PIMG3<T>>);

 public:
  static constexpr int kMaxCount = 12;
  static constexpr int kPlanes = std::is_same_v<Value, PIMG3<T>> ? 3 : 1;
  static constexpr T kEmptyCost = sizeof(T) == 1 ? T(255) : T(32767);

  CandidateAccumulator(int width, int height, int x0, int y0, int count, bool payload, bool confidence);
  ~CandidateAccumulator() = default;
  CandidateAccumulator(const CandidateAccumulator&) = delete;
  CandidateAccumulator& operator=(const CandidateAccumulator&) = delete;

  void insert(const PIMG<T>* cost, const Value* value, const PIMG<T>* payload, int lo, int hi);
  template <class Log>
  void insert(const PIMG<T>* cost, const Value* value, const PIMG<T>* payload, int lo, int hi, Log& log) {
    log.inserted(lo, hi);
    insert(cost, value, payload, lo, hi);
  }
  // insert on rows first .. last - 1 of the region only (clamped to it): the candidate images hold those rows from
  // their first sample. Calls on disjoint row ranges touch disjoint memory and may run at the same time.
  void insertRows(const PIMG<T>* cost, const Value* value, const PIMG<T>* payload, int lo, int hi, int first,
                  int last);
  void finish(float s, float prior, Value* target, const PIMG<T>* base, int first, int last);
  void clampSlots(const Value* lower, const Value* upper, int first, int last);

  // Fills the cost slots (and payload slots) 0 .. count - 1 with the empty cost, as the kernels do before reusing
  // the accumulator for another target; the value slots keep what they hold.
  void emptySlots();

  // Makes the accumulator what the constructor would make of (width, height, x0, y0) with its count and flags, in
  // the memory it already holds, except that the value slots keep what their memory holds: what earlier regions
  // wrote there, else 0 (the slot block is zeroed when it is made, so no sample is ever undefined); a slot that holds
  // the empty cost weighs nothing, whatever its value. False, with nothing changed, when the region does not fit
  // that memory (or has no area): the caller then builds a new accumulator. MemoryException when the smaller work
  // rows cannot be grown.
  bool refit(int width, int height, int x0, int y0);

  int count() const { return count_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The per-pixel mean slot weight of the last finish (confidence flag only; else an empty record).
  const PIMG<T>* confidenceMap() const { return confidence_.get(); }
  // Slot i, 0 <= i < count.
  PIMG<T>* costSlot(int i) { return &costSlots_[i]; }
  PIMG<T>* payloadSlot(int i) { return &payloadSlots_[i]; }
  Value* valueSlot(int i) { return &valueSlots_[i]; }

 private:
  struct BlockFree {
    void operator()(void* p) const { prim::alignedFree(p); }
  };
  int clampSlot(int i) const;
  static std::size_t rowStep(int width);
  int planesPerSlot() const;
  // Points the slot records into the block, planes `step` bytes a row, one stride apart.
  void layOutSlots(std::size_t step);

  bool payloadFlag_;
  bool confidenceFlag_;
  int count_;
  int width_, height_;
  int x0_, y0_;
  ScopedImg<PIMG<float>> rows_;  // one image row of the weighted sums per plane, the weight totals, one slot's weights
  // Every slot plane lives in one block, the planes staggered by a few cache lines so that the rows one insert walks
  // together fall into different cache sets; the slot records are views into it.
  std::unique_ptr<void, BlockFree> slotBlock_;
  std::size_t stride_ = 0;  // bytes from one slot plane to the next
  PIMG<T> costSlots_[kMaxCount] = {};
  Value valueSlots_[kMaxCount] = {};
  PIMG<T> payloadSlots_[kMaxCount] = {};
  ScopedImg<PIMG<unsigned char>> mask_;  // compare mask of the insert
  ScopedImg<PIMG<T>> confidence_;
};

using McAccumulator = CandidateAccumulator<unsigned char, PIMG3<unsigned char>>;
template <class T>
using McAccumulator2X = CandidateAccumulator<T, PIMG<T>>;

extern template class CandidateAccumulator<unsigned char, PIMG3<unsigned char>>;
extern template class CandidateAccumulator<unsigned char, PIMG<unsigned char>>;
extern template class CandidateAccumulator<short, PIMG<short>>;

}  // namespace rklib

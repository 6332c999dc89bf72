// The sorted insert behind the candidate slots and the candidate accumulators, in two forms that give identical
// slots: the fused form (one pass per candidate) and the pass-per-slot form it replaces (kept as the reference).
// Internal to rklib/src/multiframe.
//
// Per pixel, for slot i from hi down to lo: m = (candidate cost < cost of slot i); when i < hi and m, slot i moves
// to slot i + 1 (cost, payload, value planes); when m, the candidate goes into slot i. The compare of slot i reads
// its cost before anything is written into it, so the candidate lands before the first slot of lo..hi whose cost
// is strictly greater, later slots move on by one and slot hi's candidate drops out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace rklib {

inline constexpr int kMaxSlots = 12;

// The rows of the candidate and of slots lo..hi that one insert touches: every plane as (first sample, row step).
// C is the cost (and payload) type, V the value type, NV the number of value planes.
template <class C, class V, int NV>
struct SlotPlanes {
  template <class T>
  struct Plane {
    T* data = nullptr;
    std::ptrdiff_t step = 0;
    T* row(int y) const { return prim::rowAt(data, step, y); }
  };
  Plane<const C> cost, payload;  // payload.data null: no payload planes
  Plane<const V> value[NV];
  Plane<C> slotCost[kMaxSlots], slotPayload[kMaxSlots];
  Plane<V> slotValue[kMaxSlots][NV];
  std::uint8_t* mask = nullptr;  // when given, ends as the last compare (candidate < old cost of slot lo)
  std::ptrdiff_t maskStep = 0;
};

namespace slot_detail {

constexpr int kStrip = 64;  // pixels per strip: the slots' samples of one strip stay in the first-level cache

// Slot i of one strip: moves it to slot i + 1 (unless i is hi) where the candidate is cheaper, and keeps in
// `pending` what slot i will hold, which the next step (slot i - 1) writes back or moves on.
template <class T, bool Move>
inline void stepPlane(const T* __restrict cand, const std::uint8_t* __restrict less, T* __restrict slot,
                      T* __restrict next, T* __restrict pending, int n) {
  for (int x = 0; x < n; ++x) {
    const T s = slot[x];
    if constexpr (Move) next[x] = less[x] ? s : pending[x];
    pending[x] = less[x] ? cand[x] : s;
  }
}

template <class C>
inline void compareStrip(const C* __restrict cand, const C* __restrict slot, std::uint8_t* __restrict less, int n) {
  for (int x = 0; x < n; ++x) less[x] = cand[x] < slot[x] ? 1 : 0;
}

}  // namespace slot_detail

// One pass per candidate: the slots are walked from hi down to lo strip by strip, with the compare result and the
// pending samples held in small strip buffers, so that every slot sample is read once and written once.
template <class C, class V, int NV>
void insertFused(const SlotPlanes<C, V, NV>& p, int lo, int hi, int w, int h) {
  using namespace slot_detail;
  const bool payload = p.payload.data != nullptr;
  alignas(64) std::uint8_t less[kStrip];
  alignas(64) C pendingCost[kStrip], pendingPayload[kStrip];
  alignas(64) V pendingValue[NV][kStrip];
  for (int y = 0; y < h; ++y) {
    const C* cost = p.cost.row(y);
    const C* pay = payload ? p.payload.row(y) : nullptr;
    const V* val[NV];
    for (int k = 0; k < NV; ++k) val[k] = p.value[k].row(y);
    for (int x0 = 0; x0 < w; x0 += kStrip) {
      const int n = std::min(kStrip, w - x0);
      for (int i = hi; i >= lo; --i) {
        C* sc = p.slotCost[i].row(y) + x0;
        compareStrip(cost + x0, sc, less, n);
        if (i == lo && p.mask != nullptr) {
          std::uint8_t* m = prim::rowAt(p.mask, p.maskStep, y) + x0;
          for (int x = 0; x < n; ++x) m[x] = less[x] ? 255 : 0;
        }
        if (i == hi) {
          stepPlane<C, false>(cost + x0, less, sc, nullptr, pendingCost, n);
          if (payload) stepPlane<C, false>(pay + x0, less, p.slotPayload[i].row(y) + x0, nullptr, pendingPayload, n);
          for (int k = 0; k < NV; ++k)
            stepPlane<V, false>(val[k] + x0, less, p.slotValue[i][k].row(y) + x0, nullptr, pendingValue[k], n);
        } else {
          stepPlane<C, true>(cost + x0, less, sc, p.slotCost[i + 1].row(y) + x0, pendingCost, n);
          if (payload)
            stepPlane<C, true>(pay + x0, less, p.slotPayload[i].row(y) + x0, p.slotPayload[i + 1].row(y) + x0,
                               pendingPayload, n);
          for (int k = 0; k < NV; ++k)
            stepPlane<V, true>(val[k] + x0, less, p.slotValue[i][k].row(y) + x0, p.slotValue[i + 1][k].row(y) + x0,
                               pendingValue[k], n);
        }
      }
      std::copy(pendingCost, pendingCost + n, p.slotCost[lo].row(y) + x0);
      if (payload) std::copy(pendingPayload, pendingPayload + n, p.slotPayload[lo].row(y) + x0);
      for (int k = 0; k < NV; ++k) std::copy(pendingValue[k], pendingValue[k] + n, p.slotValue[lo][k].row(y) + x0);
    }
  }
}

// The pass-per-slot form: for each slot a compare into a mask over the whole region, then masked copies of each
// plane from slot i to slot i + 1 and from the candidate into slot i.
template <class C, class V, int NV>
void insertPasses(const SlotPlanes<C, V, NV>& p, std::uint8_t* mask, std::ptrdiff_t maskStep, int lo, int hi, int w,
                  int h) {
  auto maskedCopy = [&](auto src, auto dst) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* m = prim::rowAt(mask, maskStep, y);
      const auto* s = src.row(y);
      auto* d = dst.row(y);
      for (int x = 0; x < w; ++x)
        if (m[x] != 0) d[x] = s[x];
    }
  };
  const bool payload = p.payload.data != nullptr;
  for (int i = hi; i >= lo; --i) {
    for (int y = 0; y < h; ++y) {
      const C* c = p.cost.row(y);
      const C* s = p.slotCost[i].row(y);
      std::uint8_t* m = prim::rowAt(mask, maskStep, y);
      for (int x = 0; x < w; ++x) m[x] = c[x] < s[x] ? 255 : 0;
    }
    if (i < hi) {
      maskedCopy(p.slotCost[i], p.slotCost[i + 1]);
      if (payload) maskedCopy(p.slotPayload[i], p.slotPayload[i + 1]);
      for (int k = 0; k < NV; ++k) maskedCopy(p.slotValue[i][k], p.slotValue[i + 1][k]);
    }
    maskedCopy(p.cost, p.slotCost[i]);
    if (payload) maskedCopy(p.payload, p.slotPayload[i]);
    for (int k = 0; k < NV; ++k) maskedCopy(p.value[k], p.slotValue[i][k]);
  }
}

}  // namespace rklib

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
#include <limits>
#include <type_traits>
#include <utility>

#include "prim/compare/compare.h"
#include "prim/core/geometry.h"
#include "prim/core/spans.h"
#include "prim/core/wide.h"
#include "foundation/errors.h"
#include "foundation/exceptions.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

inline constexpr int kMaxSlots = 12;

// The rows of the candidate and of slots lo..hi that one insert touches: every plane as (first sample, row step).
// T is the sample type of costs, payloads and values, NV the number of value planes.
template <class T, int NV>
struct SlotPlanes {
  template <class S>
  struct Plane {
    S* data = nullptr;
    std::ptrdiff_t step = 0;
    S* row(int y) const { return prim::rowAt(data, step, y); }
  };
  Plane<const T> cost, payload;  // payload.data null: no payload planes
  Plane<const T> value[NV];
  Plane<T> slotCost[kMaxSlots], slotPayload[kMaxSlots];
  Plane<T> slotValue[kMaxSlots][NV];
  std::uint8_t* mask = nullptr;  // ends as the last compare (candidate < old cost of slot lo), 255 or 0
  std::ptrdiff_t maskStep = 0;
};

namespace slot_detail {

// Blend of two samples by a mask of all ones or zeros.
template <class T>
inline T pick(T m, T a, T b) {
  return static_cast<T>((a & m) | (b & ~m));
}

// Calls f(integral_constant<int, i>) for i = 0 .. n - 1, as straight code.
template <class F, int... I>
inline void unrollUp(std::integer_sequence<int, I...>, F&& f) {
  (f(std::integral_constant<int, I>{}), ...);
}

// One row of N slots lo .. lo + N - 1. Per pixel the slots are walked from the last down to the first with the
// candidate, the compare and the sample that moves down held in registers: each slot sample is loaded once and
// stored once. N and NV are constants and the walk is unrolled into straight code, so that the loop over the
// row's pixels vectorises.
template <class T, int NV, bool Payload, int N>
void insertRow(const T* cost, const T* pay, const T* const* valRows, T* const* costRows, T* const* payRows,
               T* const (*valueRows)[NV], std::uint8_t* mask, int w) {
  static_assert(NV == 1 || NV == 3);
  constexpr auto slots = std::make_integer_sequence<int, N>{};
  constexpr auto planes = std::make_integer_sequence<int, NV>{};
  // The row pointers in locals: byte stores could otherwise alias the arrays they are read from.
  const T* val[NV];
  T* sc[N];
  T* sp[N];
  T* sv[N][NV];
  unrollUp(planes, [&](auto k) { val[k] = valRows[k]; });
  unrollUp(slots, [&](auto j) {
    sc[j] = costRows[j];
    sp[j] = Payload ? payRows[j] : nullptr;
    unrollUp(planes, [&](auto k) { sv[j][k] = valueRows[j][k]; });
  });
  // The walk is a plain loop of constant trip count, unrolled by the compiler, over scalar locals: a per-pixel
  // local array, or a local whose address a lambda takes, would be held in memory of the width the baseline
  // instruction set gives, which would cap the vector width of the AVX2 copy too. The row runs as whole vectors;
  // in a last span moved back over samples already inserted, those take a candidate that no slot accepts and keep
  // their mask.
  prim::forEachSpanOnce<T>(w, [&](int x0, auto n, int from) PRIM_SPAN_INLINE {
    constexpr T kNever = std::numeric_limits<T>::max();  // no slot cost is above it
#pragma omp simd
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i;
      const bool fresh = x >= from;
      const T candidate = cost[x];  // loaded either way, so that the select needs no branch
      const T c = fresh ? candidate : kNever;
      const T cp = Payload ? pay[x] : T(0);
      const T c0 = val[0][x];
      T c1 = T(0), c2 = T(0);
      if constexpr (NV == 3) {
        c1 = val[1][x];
        c2 = val[2][x];
      }
      // What the slot being visited will hold, once the walk knows whether it moves on.
      T held = T(0), heldP = T(0), held0 = T(0), held1 = T(0), held2 = T(0);
      T m = T(0);
#pragma GCC unroll 16
      for (int j = N - 1; j >= 0; --j) {
        const T s = sc[j][x];
        m = c < s ? T(~T(0)) : T(0);
        if (j < N - 1) sc[j + 1][x] = pick(m, s, held);
        held = pick(m, c, s);
        if constexpr (Payload) {
          const T sP = sp[j][x];
          if (j < N - 1) sp[j + 1][x] = pick(m, sP, heldP);
          heldP = pick(m, cp, sP);
        }
        const T s0 = sv[j][0][x];
        if (j < N - 1) sv[j + 1][0][x] = pick(m, s0, held0);
        held0 = pick(m, c0, s0);
        if constexpr (NV == 3) {
          const T s1 = sv[j][1][x], s2 = sv[j][2][x];
          if (j < N - 1) {
            sv[j + 1][1][x] = pick(m, s1, held1);
            sv[j + 1][2][x] = pick(m, s2, held2);
          }
          held1 = pick(m, c1, s1);
          held2 = pick(m, c2, s2);
        }
      }
      sc[0][x] = held;
      if constexpr (Payload) sp[0][x] = heldP;
      sv[0][0][x] = held0;
      if constexpr (NV == 3) {
        sv[0][1][x] = held1;
        sv[0][2][x] = held2;
      }
      const std::uint8_t accepted = m != 0 ? 255 : 0;  // the compare with the first slot
      const std::uint8_t before = mask[x];
      mask[x] = fresh ? accepted : before;
    }
  });
}

// The rows of a region through insertRow with N slots, from the AVX2 copy of the loops where the processor has it.
template <class T, int NV, bool Payload, int N>
void insertRows(const SlotPlanes<T, NV>& p, int lo, int w, int h) {
  prim::withWideKernels([&] {
    for (int y = 0; y < h; ++y) {
      const T* val[NV];
      for (int k = 0; k < NV; ++k) val[k] = p.value[k].row(y);
      T* sc[N];
      T* sp[N];
      T* sv[N][NV];
      for (int j = 0; j < N; ++j) {
        sc[j] = p.slotCost[lo + j].row(y);
        sp[j] = Payload ? p.slotPayload[lo + j].row(y) : nullptr;
        for (int k = 0; k < NV; ++k) sv[j][k] = p.slotValue[lo + j][k].row(y);
      }
      insertRow<T, NV, Payload, N>(p.cost.row(y), Payload ? p.payload.row(y) : nullptr, val, sc, sp, sv,
                                   prim::rowAt(p.mask, p.maskStep, y), w);
    }
  });
}

template <class T, int NV, bool Payload>
using RegionInsert = void (*)(const SlotPlanes<T, NV>&, int, int, int);

template <class T, int NV, bool Payload, int... N>
constexpr RegionInsert<T, NV, Payload> regionInsertFor(int n, std::integer_sequence<int, N...>) {
  RegionInsert<T, NV, Payload> forms[] = {&insertRows<T, NV, Payload, N + 1>...};
  return forms[n - 1];
}

}  // namespace slot_detail

// One pass per candidate, row by row: see insertRow.
template <class T, int NV>
void insertFused(const SlotPlanes<T, NV>& p, int lo, int hi, int w, int h) {
  using namespace slot_detail;
  const int n = hi - lo + 1;
  const auto seq = std::make_integer_sequence<int, kMaxSlots>{};
  if (p.payload.data != nullptr)
    regionInsertFor<T, NV, true>(n, seq)(p, lo, w, h);
  else
    regionInsertFor<T, NV, false>(n, seq)(p, lo, w, h);
}

// The pass-per-slot form: for each slot a compare into a mask over the whole region, then masked copies of each
// plane from slot i to slot i + 1 and from the candidate into slot i; each step one region primitive.
template <class T, int NV>
void insertPasses(const SlotPlanes<T, NV>& p, std::uint8_t* mask, std::ptrdiff_t maskStep, int lo, int hi, int w,
                  int h) {
  const prim::Size size{w, h};
  auto maskedCopy = [&](auto src, auto dst) {
    checkStatus(prim::copyMasked<T>(src.data, src.step, dst.data, dst.step, size, mask, maskStep), MemoryException{});
  };
  const bool payload = p.payload.data != nullptr;
  for (int i = hi; i >= lo; --i) {
    checkStatus(prim::compare<T>(p.cost.data, p.cost.step, p.slotCost[i].data, p.slotCost[i].step, mask, maskStep, size,
                                 prim::CmpOp::kLess),
                MemoryException{});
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

/*
 * Checks the arguments of the sorted three-plane insert and passes its planes to the shared slot
 * insert, in either the fused form or the pass-per-slot form. Both typed entry points share one
 * template. A process-wide switch picks the form; it is set and read through the hooks functions
 * with relaxed atomics, so it orders no other memory and only its own value is exchanged.
 */
#include "rklib/src/multiframe/candidate_slots.h"

#include <atomic>
#include <cstdint>

#include "rklib/src/multiframe/slot_insert.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Read by every insert and written only through hooks::useSlotPasses; false by default, so the
// fused form runs unless a caller turns the passes on.
std::atomic<bool> slotPasses{false};

// A record covers a w x h region when it exists, has pixels and is at least that large; a null
// record fails the check instead of being dereferenced.
template <class T>
bool covers(const PIMG<T>* r, int w, int h) {
  return r != nullptr && r->data != nullptr && r->width >= w && r->height >= h;
}
template <class T>
bool covers(const PIMG3<T>* r, int w, int h) {
  return r != nullptr && r->data[0] != nullptr && r->data[1] != nullptr && r->data[2] != nullptr && r->width >= w &&
         r->height >= h;
}

template <class T>
int insertKMinP3(const PIMG<T>* cost, PIMG<T>* costSlots, const PIMG3<T>* candidate, PIMG3<T>* valueSlots, int K,
                 PIMG<std::uint8_t>* mask) {
  // These failures return 0 before anything is written; K is held to 1 .. kMaxSlots because
  // SlotPlanes keeps that many slot entries.
  if (cost == nullptr || costSlots == nullptr || valueSlots == nullptr || K < 1 || K > kMaxSlots) return 0;
  const int w = cost->width, h = cost->height;
  // An empty region succeeds with nothing to do, and it is checked before the records, so an empty
  // call returns 1 even when the candidate or mask is missing.
  if (w <= 0 || h <= 0) return 1;
  if (!covers(cost, w, h) || !covers(candidate, w, h) || !covers(mask, w, h)) return 0;
  // Each of the K cost slots and value slots must cover the region; slots beyond K are never
  // touched.
  for (int i = 0; i < K; ++i)
    if (!covers(&costSlots[i], w, h) || !covers(&valueSlots[i], w, h)) return 0;
  // Only row pointers and steps go to the insert, so every plane keeps its own step.
  SlotPlanes<T, 3> p;
  p.cost = {cost->data, cost->step};
  for (int k = 0; k < 3; ++k) p.value[k] = {candidate->data[k], candidate->step};
  for (int i = 0; i < K; ++i) {
    p.slotCost[i] = {costSlots[i].data, costSlots[i].step};
    for (int k = 0; k < 3; ++k) p.slotValue[i][k] = {valueSlots[i].data[k], valueSlots[i].step};
  }
  p.mask = mask->data;
  p.maskStep = mask->step;
  // Both forms take the slot range 0 .. K - 1 and fill the same slots; the pass form also gets the
  // mask separately.
  if (hooks::slotPassesOn())
    insertPasses(p, mask->data, mask->step, 0, K - 1, w, h);
  else
    insertFused(p, 0, K - 1, w, h);
  return 1;
}

}  // namespace

int insertKMinP3_8u(const PIMG<unsigned char>* cost, PIMG<unsigned char>* costSlots,
                    const PIMG3<unsigned char>* candidate, PIMG3<unsigned char>* valueSlots, int K,
                    PIMG<unsigned char>* mask) {
  return insertKMinP3(cost, costSlots, candidate, valueSlots, K, mask);
}
int insertKMinP3_16s(const PIMG<short>* cost, PIMG<short>* costSlots, const PIMG3<short>* candidate,
                     PIMG3<short>* valueSlots, int K, PIMG<unsigned char>* mask) {
  return insertKMinP3(cost, costSlots, candidate, valueSlots, K, mask);
}

namespace hooks {
void useSlotPasses(bool on) {
  slotPasses.store(on, std::memory_order_relaxed);
}
bool slotPassesOn() {
  return slotPasses.load(std::memory_order_relaxed);
}
}  // namespace hooks

}  // namespace rklib

// Sorted candidate slots with a three-plane payload: per pixel the K candidates of lowest cost seen so far, in
// ascending order of cost, each with its Y, Cb and Cr samples.
//
// insertKMinP3_8u / insertKMinP3_16s (cost, cost slots, candidate, value slots, K, mask), over the cost image's
// size: the candidate enters before the first slot whose cost is strictly greater than its own (signed compare for
// 16-bit costs), the slots behind it move on by one and slot K - 1's candidate drops out; a candidate not cheaper
// than slot K - 1 changes nothing, and of equal costs the earlier candidate stays ahead. The caller fills the cost
// slots with the empty cost (255, 32767) first; a candidate of that cost never enters. The mask ends as
// (candidate cost < old cost of slot 0), 255 or 0. Every record covers the cost image's size; slots, candidate and
// mask are distinct images. Returns 1, or 0 without writing when K is outside 1 .. 12 or a record is missing or
// too small.
//
// The insert runs in one pass over the slots per candidate; the pass-per-slot form (a compare and masked copies
// per slot over the whole region) gives the same slots and is kept as the reference (hooks::useSlotPasses).
//
// The twins with a trailing candidate log (candidate_seam.h) record inserted(0, K - 1), then insert.
#pragma once

#include "rklib/src/multiframe/candidate_seam.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int insertKMinP3_8u(const PIMG<unsigned char>* cost, PIMG<unsigned char>* costSlots,
                    const PIMG3<unsigned char>* candidate, PIMG3<unsigned char>* valueSlots, int K,
                    PIMG<unsigned char>* mask);
int insertKMinP3_16s(const PIMG<short>* cost, PIMG<short>* costSlots, const PIMG3<short>* candidate,
                     PIMG3<short>* valueSlots, int K, PIMG<unsigned char>* mask);

template <class Log>
int insertKMinP3_8u(const PIMG<unsigned char>* cost, PIMG<unsigned char>* costSlots,
                    const PIMG3<unsigned char>* candidate, PIMG3<unsigned char>* valueSlots, int K,
                    PIMG<unsigned char>* mask, Log& log) {
  log.inserted(0, K - 1);
  return insertKMinP3_8u(cost, costSlots, candidate, valueSlots, K, mask);
}
template <class Log>
int insertKMinP3_16s(const PIMG<short>* cost, PIMG<short>* costSlots, const PIMG3<short>* candidate,
                     PIMG3<short>* valueSlots, int K, PIMG<unsigned char>* mask, Log& log) {
  log.inserted(0, K - 1);
  return insertKMinP3_16s(cost, costSlots, candidate, valueSlots, K, mask);
}

namespace hooks {
// Makes every sorted insert (these members and the accumulators') run the pass-per-slot form.
void useSlotPasses(bool on);
bool slotPassesOn();
}  // namespace hooks

}  // namespace rklib

// Runs a piece of work with each of its allocations failing in turn.
#pragma once

#include <gtest/gtest.h>

#include "prim/core/alloc.h"
#include "foundation/exceptions.h"

namespace qvtest {

// Calls `attempt(arm)` with allocation 1, then 2, ... counted from the attempt's call of `arm()` (after it has
// built its inputs) failing, until a call needs no more blocks than were allowed and returns normally; every
// failing call must throw rk::MemoryException (anything else propagates). Returns how many calls threw: the
// allocations the work makes before its last one. The sanitizer build checks that what each failing call built is
// released. At most `limit` calls.
template <class Attempt>
int failEachAllocationInTurn(Attempt attempt, int limit = 200) {
  int thrown = 0;
  for (int nth = 1; nth <= limit; ++nth) {
    bool failed = false;
    try {
      attempt([nth] { prim::hooks::failAllocations(nth); });
    } catch (const rk::MemoryException&) {
      failed = true;
    }
    prim::hooks::failAllocations(0);
    if (!failed) return thrown;
    ++thrown;
  }
  ADD_FAILURE() << "still failing after " << limit << " allocations";
  return thrown;
}

}  // namespace qvtest

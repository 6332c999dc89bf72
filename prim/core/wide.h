// Row loops compiled twice, for the baseline instruction set and for AVX2, the copy chosen per call: a family wraps
// its loops in withWideKernels, and everything the wrapped code calls that the compiler can inline is compiled into
// the AVX2 copy too (calls it cannot inline, such as through function pointers or into other files, run their own
// copy). Only for loops whose results do not depend on the vector width: integer arithmetic, and float arithmetic
// without reassociated sums (products and sums stay apart in both copies, -ffp-contract=off), so both copies give the
// same bytes, which the tests check by running both (hooks::BaselineKernelScope).
#pragma once

#include "prim/core/cpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIM_WIDE_COPY 1
#endif

namespace prim {

#if PRIM_WIDE_COPY
namespace wide_detail {
template <class Body>
[[gnu::target("avx2"), gnu::flatten]] void runAvx2(const Body& body) {
  body();
}
}  // namespace wide_detail
#endif

// Runs body() from its AVX2 copy where wideKernels() holds, else from its baseline copy.
template <class Body>
inline void withWideKernels(const Body& body) {
#if PRIM_WIDE_COPY
  if (wideKernels()) {
    wide_detail::runAvx2(body);
    return;
  }
#endif
  body();
}

}  // namespace prim

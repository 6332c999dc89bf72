// Element-type conversions of regions. Integer to float is exact; float to integer rounds by `mode`
// (nearest with ties to even, or toward zero) and saturates, NaN giving 0; integer to integer saturates.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"
#include "prim/core/saturate.h"

namespace prim {

template <class S, class D>
Status convert(const S* src, std::ptrdiff_t srcStep, D* dst, std::ptrdiff_t dstStep, Size size, int channels = 1,
               RoundMode mode = RoundMode::kNearestEven);

}  // namespace prim

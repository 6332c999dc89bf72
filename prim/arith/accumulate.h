// Multiply-accumulate of two regions into a float region.
//
// acc += a x b, sample by sample in single precision: the product is rounded to float, then the sum (no fused
// multiply-add). For 8-bit sources the product of two samples is exact in float (at most 65025). acc must not
// overlap a or b. Errors, with nothing written: kNullPtr, kSizeErr (a size <= 0), kStepErr.
// S = std::uint8_t or float.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

template <class S>
Status addProduct(const S* a, std::ptrdiff_t aStep, const S* b, std::ptrdiff_t bStep, float* acc,
                  std::ptrdiff_t accStep, Size size);

}  // namespace prim

// Norms of the difference of two one-channel regions.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// *result = sum over the region of |a - b| (exact, no saturation: a 16-bit difference reaches 65535). Each row is
// summed in integer arithmetic and the row sums are added in double precision, row after row, so the result is
// exact below 2^53. T = std::uint8_t or std::int16_t. On an error (kNullPtr, also for result; kSizeErr for a size
// <= 0; kStepErr) *result is left as it was.
template <class T>
Status normDiffL1(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, Size size, double* result);

}  // namespace prim

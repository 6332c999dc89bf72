// Means of integer regions: the exact sum of the samples divided by width x height in double precision, so
// the result does not depend on the order in which rows are summed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// Mean of each channel of an interleaved region of `channels` (1, 3 or 4) samples per pixel; `means` receives
// one value per channel. On a refused region the means are left as they were.
template <class T>
Status mean(const T* src, std::ptrdiff_t step, Size size, int channels, double* means);

// Means of max(s - pivot, 0) and of max(pivot - s, 0) over a one-channel 8-bit region: how far the samples
// reach above and below the pivot on average.
Status meanAboveBelow(const std::uint8_t* src, std::ptrdiff_t step, Size size, int pivot, double* above, double* below);

}  // namespace prim

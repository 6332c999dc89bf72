// Fixed two-dimensional filters of one-channel float regions.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// 3x3 Gaussian (1, 2, 1) x (1, 2, 1) / 16. Reads one sample beyond the region on every side: the caller keeps
// that frame readable. src and dst must not overlap.
Status filterGauss3x3(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size);

}  // namespace prim

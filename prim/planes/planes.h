// Moves between interleaved integer pixels and three float planes in one pass, with the scaling the tile loads
// and stores need.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// planes[c](x, y) = float(src(x, y)[firstChannel + c]) x scale + offset, the product rounded to float before the
// sum (the same as a conversion followed by a multiplication and an addition). Pixels hold `channels` samples
// (3 or 4); the three planes share one row step.
template <class T>
Status deinterleaveScaled(const T* src, std::ptrdiff_t srcStep, int channels, int firstChannel,
                          float* const planes[3], std::ptrdiff_t planeStep, Size size, float scale, float offset);

// dst(x, y)[c] = planes[c](x, y) rounded to nearest (ties to even) and saturated, into three-sample pixels. Each
// plane has its own row step (images of one size need not share one).
template <class T>
Status interleaveRounded(const float* const planes[3], const std::ptrdiff_t planeSteps[3], T* dst,
                         std::ptrdiff_t dstStep, Size size);
// The same on three planes sharing one row step.
template <class T>
Status interleaveRounded(const float* const planes[3], std::ptrdiff_t planeStep, T* dst, std::ptrdiff_t dstStep,
                         Size size) {
  const std::ptrdiff_t steps[3] = {planeStep, planeStep, planeStep};
  return interleaveRounded(planes, steps, dst, dstStep, size);
}

}  // namespace prim

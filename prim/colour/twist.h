// Colour twist: a 3 x 4 affine matrix applied to the three samples of each pixel.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// In place on three planes, each with its own row step: out_k = m[k][0] x0 + m[k][1] x1 + m[k][2] x2 + m[k][3],
// summed left to right in single precision.
Status colorTwistP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size, const float m[3][4]);
// The same on three planes sharing one row step.
Status colorTwistP3(float* const planes[3], std::ptrdiff_t step, Size size, const float m[3][4]);

}  // namespace prim

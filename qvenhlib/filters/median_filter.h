// Median filtering of float planes in place through a 16-bit copy (chroma speckle removal).
#pragma once

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Filters planes[i] with radii[i] (i < count); a radius of 0 or less leaves the plane bit-identical. The values
// are mapped to 16 bits with s = 65435 / (a - b) around c = (a + b) / 2, so [a, b] lands about 50 levels inside
// the 16-bit limits; a filtered plane comes back quantised to steps of 1/|s| everywhere. Masks by radius: 1 the
// 3x3 cross, 2 the 5x5 cross, 3 and 4 the 7x7 and 9x9 squares, 5 and more the 11x11 square. A frame of the
// mask's half-width keeps its own (quantised) values; a plane no larger than the mask is only quantised.
// Planes are filtered in parallel. Returns 1; throws the image codes when a work image cannot be allocated, and
// 102 when a step fails (the median's scratch not allocated, say).
int medianFilter(GIMG<float>* const planes[], int count, float a, float b, const int radii[]);

}  // namespace qvenh

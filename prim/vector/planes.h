// Element-wise operations between two float regions, and the first minimum of a region.
// Regions are (pointer to first sample, row step in bytes, size in pixels); steps may be negative. Each returns a
// negative Status and does nothing on a null pointer, an empty size or a step shorter than a row.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// srcDst += src, srcDst *= src, srcDst /= src, element by element in single precision.
Status addInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size);
Status mulInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size);
Status divInPlace(const float* src, std::ptrdiff_t srcStep, float* srcDst, std::ptrdiff_t srcDstStep, Size size);

// The smallest sample and the column and row of its first occurrence in row-major order (lowest row, then
// lowest column). NaN samples never win; when every sample is NaN the result is the first sample at (0, 0).
Status minIndex(const float* src, std::ptrdiff_t srcStep, Size size, float* value, int* x, int* y);

namespace hooks {
// Selects the plain loop of minIndex (true) instead of the two-pass vectorised one, for the equality tests.
void useScalarMinIndex(bool on);
}  // namespace hooks

}  // namespace prim

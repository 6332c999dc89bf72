// Minimum and mean of a one-channel region.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

template <class T>
Status min(const T* src, std::ptrdiff_t srcStep, Size size, T* result);

// The sum is exact (64-bit integer), divided by the sample count in double precision.
template <class T>
Status mean(const T* src, std::ptrdiff_t srcStep, Size size, double* result);

}  // namespace prim

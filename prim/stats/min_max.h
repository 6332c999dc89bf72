// Smallest and largest sample of a one-channel region.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// NaN samples are skipped; a region holding only NaN gives 0 for both. Returns a negative Status and writes
// nothing for a bad region or a null result pointer.
Status minMax(const float* src, std::ptrdiff_t srcStep, Size size, float* min, float* max);

// Smallest sample of an integer region; *result is left alone for a bad region.
template <class T>
Status min(const T* src, std::ptrdiff_t srcStep, Size size, T* result);

}  // namespace prim

// Histogram of an integer region over a list of levels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// hist[k] (k = 0 .. levelCount - 2) counts the samples v with levels[k] <= v < levels[k + 1]; samples below
// levels[0] or at or above the last level are not counted. Levels must rise strictly (kBadArg otherwise) and
// levelCount be at least 2. kMemErr, hist untouched, when the bin table cannot be allocated.
template <class T>
Status histogramRange(const T* src, std::ptrdiff_t srcStep, Size size, std::int64_t* hist, const int* levels,
                      int levelCount);

}  // namespace prim

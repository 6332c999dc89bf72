// Thresholds of one-channel regions: samples beyond a level are set to that level.
//
// Regions are (pointer to the first sample, row step in bytes, size in pixels); steps may be negative; src may
// equal dst (in place). Errors, with nothing written: kNullPtr, kSizeErr (a size <= 0), kStepErr.
// T = std::uint8_t, std::int16_t or float. A NaN sample compares false and is copied unchanged.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// dst = src > level ? level : src (every sample above the level lowered to it).
template <class T>
Status thresholdAbove(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, T level);

// dst = src < level ? level : src (every sample below the level raised to it).
template <class T>
Status thresholdBelow(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, T level);

}  // namespace prim

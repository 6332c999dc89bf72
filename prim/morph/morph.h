// 3x3 minimum and maximum filters (grey erosion and dilation with a full 3x3 square) of one-channel regions.
//
// Region form, as the median filters: for each of the size.width x size.height outputs, dst(x, y) is the
// smallest (largest) of src(x + i, y + j) for i, j in -1..1. The filter reads one column and one row around the
// region, which the caller keeps readable (src points at the sample under the first output). Steps may be
// negative; src and dst must not overlap. Errors: kNullPtr, kSizeErr, kStepErr, with nothing written.
// NaN samples get no special treatment: whether one wins depends on where it sits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// T = float, std::uint8_t or std::int16_t.
template <class T>
Status min3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size);
template <class T>
Status max3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size);

}  // namespace prim

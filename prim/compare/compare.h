// Compares into an 8-bit mask (255 where the comparison holds, 0 elsewhere) and writes through such a mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// The comparison codes hosts of the primitives have always used: less = 0 ... greater = 4.
enum class CmpOp : int { kLess = 0, kLessEq = 1, kEq = 2, kGreaterEq = 3, kGreater = 4 };

// mask = (src op value) ? 255 : 0. An op outside the enum gives kBadArg.
template <class T>
Status compareC(const T* src, std::ptrdiff_t srcStep, T value, std::uint8_t* mask, std::ptrdiff_t maskStep, Size size,
                CmpOp op);

// dst = value where mask is not 0; other samples are left alone.
template <class T>
Status setMasked(T value, T* dst, std::ptrdiff_t dstStep, Size size, const std::uint8_t* mask, std::ptrdiff_t maskStep);

}  // namespace prim

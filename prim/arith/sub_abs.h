// Saturating difference and absolute value of integer regions: computed exactly, then saturated to the element
// type (for 16-bit signed samples |-32768| gives 32767). In-place use (dst equal to a source) is allowed.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// dst = a - b.
template <class T>
Status sub(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels = 1);

// dst = |src|.
template <class T>
Status abs(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels = 1);

}  // namespace prim

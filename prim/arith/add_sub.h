// Sums and differences of two integer regions, absolute difference and absolute value.
//
// Every result is formed exactly at full width, divided by 2^scaleFactor rounding to nearest with ties to even
// (a negative scaleFactor multiplies), then saturated to the element type: with scale factor 1, add() is the
// rounded mean of the two images, (a + b + 1) / 2 but with ties to the even integer (1 + 2 -> 2, 2 + 3 -> 2,
// -1 + -2 -> -2). In-place use (dst equal to a source, same step) is allowed; other overlaps are not.
//
// Regions are (pointer to the first sample, row step in bytes, size in pixels); steps may be negative. A null
// pointer, a size <= 0 or a step shorter than a row writes nothing and returns kNullPtr, kSizeErr or kStepErr;
// channels <= 0 gives kChannelErr. T = std::uint8_t or std::int16_t (sub also std::uint16_t).
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// dst = sat((a + b) / 2^scaleFactor).
template <class T>
Status add(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels, int scaleFactor);

// dst = sat((a - b) / 2^scaleFactor).
template <class T>
Status sub(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
           Size size, int channels = 1, int scaleFactor = 0);

// dst = |a - b| of one-channel regions. 8-bit: exact. 16-bit signed: the saturating difference, then its saturating
// absolute value, which is min(|a - b|, 32767) (a difference of -32768 or below counts as 32767).
template <class T>
Status absDiff(const T* a, std::ptrdiff_t aStep, const T* b, std::ptrdiff_t bStep, T* dst, std::ptrdiff_t dstStep,
               Size size);

// dst = sat(|src|): for 16-bit signed samples |-32768| gives 32767. T = std::int16_t.
template <class T>
Status abs(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels = 1);

}  // namespace prim

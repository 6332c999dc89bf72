// Arithmetic with a constant on regions. Float forms compute in single precision. Integer forms take the constant
// as an int (never narrowed to the element type: a factor of 256 on 8-bit samples is 256), form the result exactly
// at full width, divide it by 2^scaleFactor rounding to nearest with ties to even (a negative scaleFactor
// multiplies) and saturate to the element type. src may equal dst (in place).
//
// Errors, with nothing written: kNullPtr, kSizeErr (a size <= 0), kStepErr, kChannelErr (channels <= 0).
// Integer forms: T = std::uint8_t, std::int16_t or std::uint16_t.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

Status mulC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels = 1);
Status addC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels = 1);

// dst = sat(src x value / 2^scaleFactor); with value 48 and scale factor 6, three quarters of src.
template <class T>
Status mulC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor);
// dst = sat((src + value) / 2^scaleFactor).
template <class T>
Status addC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor);
// dst = sat((src - value) / 2^scaleFactor); with scale factor 2, (src - value) / 4 rounded, ties to even.
template <class T>
Status subC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size, int channels,
            int scaleFactor);

}  // namespace prim

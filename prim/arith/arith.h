// Arithmetic with a constant on regions. Float forms compute in single precision; integer forms compute
// exactly, divide by 2^scaleFactor with ties to even and saturate. src may equal dst (in place).
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

Status mulC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels = 1);
Status addC(const float* src, std::ptrdiff_t srcStep, float value, float* dst, std::ptrdiff_t dstStep, Size size,
            int channels = 1);

template <class T>
Status mulC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor);
template <class T>
Status addC(const T* src, std::ptrdiff_t srcStep, int value, T* dst, std::ptrdiff_t dstStep, Size size,
            int channels, int scaleFactor);

}  // namespace prim

// Two-dimensional filters of one-channel regions: a general integer convolution with a divisor, and the fixed
// Gaussian and mean (box) masks.
//
// The region (pointer to its first sample, byte step, size) names the output samples only; a filter reads around
// them (its mask's reach on every side), and the caller keeps every sample it reads inside the image: src points
// at the sample under the first output, not at the mask's corner. src and dst must not overlap. Steps may be
// negative. Integer results are the exact sum divided by the divisor, rounded to nearest with ties to even (the
// quotient of a negative sum is rounded the same way: -2.5 -> -2, -3.5 -> -4, -2.6 -> -3) and saturated to the
// element type. Errors, with nothing written: kNullPtr, kSizeErr (a size <= 0), kStepErr, kBadArg.
// T = std::uint8_t or std::int16_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// General convolution with a kernel of kernel.width x kernel.height integer taps listed row by row (top row first,
// left to right), anchored at tap (anchorX, anchorY):
//   out(x, y) = sat(round(sum over r, c of taps[r x kernel.width + c] x in(x + anchorX - c, y + anchorY - r)
//                         / divisor))
// i.e. the kernel is applied turned by 180 degrees, as the one-dimensional filters do; a point-symmetric kernel
// reads as written. The reads reach anchorX columns right and kernel.width - 1 - anchorX columns left (rows
// alike): a kernel 6 taps wide anchored at column 3 reads in(x - 2 .. x + 3), one 7 taps wide anchored at 3 reads
// in(x - 3 .. x + 3). Any divisor >= 1 is exact (1028 is not a shift). kBadArg: a kernel side < 1, an anchor
// outside the kernel, a divisor < 1, or taps so large that a sum could leave the 32-bit range.
template <class T>
Status filter2D(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                const std::int32_t* taps, Size kernel, int anchorX, int anchorY, int divisor);

// 3x3 Gaussian: the mask (1, 2, 1) x (1, 2, 1) / 16, centred; reads one sample around the region.
template <class T>
Status filterGauss3x3(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size);
// Float form: the weighted sum in single precision times 1/16 (a constant stays exactly constant).
Status filterGauss3x3(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size);

// 5x5 Gaussian, centred; reads two samples around the region. Rows of the mask:
//   (2, 7, 12, 7, 2), (7, 31, 52, 31, 7), (12, 52, 127, 52, 12), (7, 31, 52, 31, 7), (2, 7, 12, 7, 2)
// divided by 571, their sum (odd, so no quotient is a tie).
template <class T>
Status filterGauss5x5(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size);

// Mean of the mask.width x mask.height neighbourhood centred on each output (sides odd: 3 x 3 reads one sample
// around the region, 5 x 5 two): the sum divided by the mask's area. kBadArg for an even side, or one outside
// 1..63.
template <class T>
Status filterBox(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, Size mask);

}  // namespace prim

// General separable filters with a choice of border, and an in-place separable Gaussian blur.
#pragma once

#include <cstdint>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// dst = the column kernel applied to the row kernel applied to src (width x height samples, steps in bytes; src
// may be dst). A kernel K of length L with anchor a = (L - 1) / 2 for odd L and L / 2 - 1 for even L gives
// out(x) = sum over k of K[k] in(x - a + k), so K[0] weighs the leftmost (topmost) sample. Outside the image
// borderType 0 reads borderValue (for the column pass: rows of borderValue), 1 the edge sample or row, 2 the
// image mirrored with the edge repeated, 3 the image wrapped, folding as often as a long kernel needs.
// Returns 0; -121 for another border type, the primitives' negative statuses for null pointers, empty sizes,
// short steps or bad kernels (-5 also for a divisor below 1), -9 when work memory cannot be had. On a failure
// dst is not written.
int separableFilter_32f(const float* src, int srcStep, float* dst, int dstStep, int width, int height,
                        const float* columnKernel, int columnLength, const float* rowKernel, int rowLength,
                        int borderType, float borderValue);
// The same with 16-bit kernels and samples: each pass divides its exact sums by `divisor`, truncating toward
// zero, and saturates to 16 bits.
int separableFilter_16s(const std::int16_t* src, int srcStep, std::int16_t* dst, int dstStep, int width,
                        int height, const std::int16_t* columnKernel, int columnLength, const std::int16_t* rowKernel,
                        int rowLength, int borderType, std::int16_t borderValue, int divisor);

// In place on the image's region: a vertical Gaussian pass (length (trunc(4 sigmaY) rounded down to even) + 3)
// over the rows whose kernel fits, then a horizontal one (length trunc(4 sigmaX) made odd) over the columns
// whose kernel fits, each of at least 5 and at most 17 taps; the other rows and columns keep their values. A
// sigma <= 0.4 skips its pass. Returns the larger radius used (0 when no pass ran). Throws the image allocation
// codes and 103.
int gaussBlur_32f(IMG<float, 1>* image, float sigmaX, float sigmaY);

}  // namespace qvenh

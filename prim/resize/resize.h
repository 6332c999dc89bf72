// Resizing of one-channel float regions by cubic convolution, separable (rows first, then columns).
//
// Destination sample (x, y) is taken at source position ((x + 0.5) / xFactor - 0.5, (y + 0.5) / yFactor - 0.5),
// so pixel centres line up at any scale and a factor of 1 copies the region exactly. The four taps along each axis
// use the cubic convolution kernel with a = -0.5 (it reproduces linear and quadratic ramps); taps that fall
// outside the source read the nearest edge sample (replicated border). Shrinking applies no prefilter: below a
// factor of 0.5 the taps skip source samples.
//
// Regions are (pointer to first sample, row step in bytes, size in pixels); steps may be negative. The
// destination size is the caller's choice and need not be the source size times the factors.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// kNullPtr, kSizeErr, kStepErr for bad regions, kBadArg for a factor that is not finite and positive, kMemErr
// when the work rows cannot be allocated; nothing is written then. Source and destination must not overlap.
Status resizeCubic(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                   Size dstSize, double xFactor, double yFactor);

// The kernel weight at distance t (the weights of the four taps at fraction f are
// cubicWeight(1 + f), cubicWeight(f), cubicWeight(1 - f), cubicWeight(2 - f)).
double cubicWeight(double t);

}  // namespace prim

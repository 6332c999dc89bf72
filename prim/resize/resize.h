// Resizing of one-channel regions, separable (rows first, then columns): float regions by cubic convolution, 8-bit
// and 16-bit unsigned regions by super-sampling or by Lanczos-3.
//
// Cubic convolution of float regions:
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

// Integer regions. Both kernels share the cubic geometry: destination sample x is centred on source position
// (x + 0.5) / factor - 0.5, so pixel centres line up at any scale, and every position outside the source reads
// the nearest edge sample (replicated border; the weights of taps that fall outside are added to the edge tap).
// - kSuperSample: destination sample x is the mean of the source over [x / factor, (x + 1) / factor), source
//   sample i covering [i, i + 1): every sample weighted by the length it overlaps. The area average for shrinking.
// - kLanczos3: six taps at floor(p) - 2 .. floor(p) + 3 around the position p, weighted by
//   sinc(t) sinc(t / 3) of their distance t and normalised to sum 1; no prefilter when shrinking. A position on
//   a sample (factor 1) takes that sample alone.
// Weights are computed in double and stored as float; both passes accumulate in single precision in tap order,
// and the result is rounded to nearest (ties to even) and saturated to the sample type once, at the end. A flat
// region stays exactly flat; the same arguments give the same bytes on every platform.
enum class ResizeKernel : int { kSuperSample = 0, kLanczos3 = 1 };

// T is std::uint8_t or std::uint16_t. Errors as resizeCubic, plus kBadArg for an unknown kernel.
template <class T>
Status resize(const T* src, std::ptrdiff_t srcStep, Size srcSize, T* dst, std::ptrdiff_t dstStep, Size dstSize,
              double xFactor, double yFactor, ResizeKernel kernel);

// The same for the destination rows firstRow .. lastRow - 1 alone (dst still points to row 0): bands of rows give
// exactly the rows of the whole resize, so that they can be computed apart. kSizeErr for rows outside 0 ..
// dstSize.height or in the wrong order.
template <class T>
Status resizeRows(const T* src, std::ptrdiff_t srcStep, Size srcSize, T* dst, std::ptrdiff_t dstStep, Size dstSize,
                  double xFactor, double yFactor, ResizeKernel kernel, int firstRow, int lastRow);

// The Lanczos-3 weight at distance t: sinc(t) sinc(t / 3) for |t| < 3, else 0 (1 at t = 0).
double lanczos3Weight(double t);

}  // namespace prim

// One-dimensional convolutions along columns and along rows.
//
// The region (pointer to its first sample, byte step, size) names the output samples only; the filter reads
// around them, so every sample of the kernel's support must lie inside the caller's image:
//   column: out(x, y) = sum over i of taps[i] x in(x, y + anchor - i)
//   row:    out(x, y) = sum over i of taps[i] x in(x + anchor - i, y)
// i.e. the kernel is applied reversed, as a convolution. The source and destination must not overlap.
//
// Integer taps: the exact sum is divided by `divisor` (> 0), rounded to nearest with ties to even (or toward
// zero with RoundMode::kTruncate), and saturated to the sample type. Float taps: the single-precision sum,
// accumulated in tap order (taps[0] x its sample, then + taps[1] x its sample ...), is the result; on 8-bit samples
// it is then rounded to nearest with ties to even and saturated to 0..255.
// Steps may be negative. Errors: kNullPtr, kSizeErr, kStepErr, kBadArg (length < 1, anchor outside the kernel,
// divisor < 1, or integer taps so large that a sum could reach 2^52).
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"
#include "prim/core/saturate.h"

namespace prim {

// T = std::uint8_t or std::int16_t.
template <class T>
Status filterColumn(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                    const std::int32_t* taps, int length, int anchor, int divisor,
                    RoundMode mode = RoundMode::kNearestEven);
template <class T>
Status filterRow(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size,
                 const std::int32_t* taps, int length, int anchor, int divisor,
                 RoundMode mode = RoundMode::kNearestEven);

Status filterColumn(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                    const float* taps, int length, int anchor);
Status filterRow(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                 const float* taps, int length, int anchor);

Status filterColumn(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep,
                    Size size, const float* taps, int length, int anchor);
Status filterRow(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep, Size size,
                 const float* taps, int length, int anchor);

}  // namespace prim

// Two-channel multirate FIR filtering by a factor of 2 (the analysis and synthesis halves of a filter bank),
// along rows or along columns, in "valid" mode: every output reads only source samples that exist, so the
// caller decides the border by pointing the source at a margin it has filled.
//
// With T taps h[0..T-1], the decimating pass writes, along the filtered direction,
//   lo[n] = sum_k hLo[k] * src[2n + T-1 - k],  hi[n] likewise with hHi,   n = 0 .. N-1,
// reading src[0 .. 2N + T-3]. The interpolating pass upsamples by 2 with zeros between the input samples;
// with P = T/2 (T even) it writes
//   dst[2m + p] = sum_j gA[2j + p] * a[m + P-1 - j]  +  sum_j gB[2j + p] * b[m + P-1 - j],   m = 0 .. N/2-1,
// reading a[0 .. N/2 + P-2] and b likewise, and with `accumulate` adds that sum to what dst holds.
//
// Sums run in single precision in increasing tap order (taps that are 0 are skipped: they add nothing).
// Regions are (first sample, byte step, size of the destination); steps may be negative.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

inline constexpr int kMaxMultirateTaps = 32;

// One source, two filtered and decimated outputs. The source holds (2w + T-2) x h samples along rows, or
// w x (2h + T-2) along columns, for a destination size w x h.
Status decimatePairRows(const float* src, std::ptrdiff_t srcStep, float* lo, std::ptrdiff_t loStep, float* hi,
                        std::ptrdiff_t hiStep, Size dstSize, const float* hLo, const float* hHi, int taps);
Status decimatePairColumns(const float* src, std::ptrdiff_t srcStep, float* lo, std::ptrdiff_t loStep, float* hi,
                           std::ptrdiff_t hiStep, Size dstSize, const float* hLo, const float* hHi, int taps);

// Two sources, each upsampled and filtered, summed into one destination whose filtered dimension is even. Each
// source holds (w/2 + T/2-1) x h samples along rows, or w x (h/2 + T/2-1) along columns. Taps even.
Status interpolatePairRows(const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, float* dst,
                           std::ptrdiff_t dstStep, Size dstSize, const float* gA, const float* gB, int taps,
                           bool accumulate);
Status interpolatePairColumns(const float* a, std::ptrdiff_t aStep, const float* b, std::ptrdiff_t bStep, float* dst,
                              std::ptrdiff_t dstStep, Size dstSize, const float* gA, const float* gB, int taps,
                              bool accumulate);

}  // namespace prim

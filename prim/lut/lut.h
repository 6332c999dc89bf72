// Table lookups of one-channel regions: a 256-entry byte table, and piecewise-linear curves through a list of
// (level, value) knots.
//
// Regions are (pointer to the first sample, row step in bytes, size in pixels); steps may be negative; src may
// equal dst (in place). Errors, with nothing written: kNullPtr (a region or a table), kSizeErr (a size <= 0),
// kStepErr, kBadArg (fewer than two knots, levels that fall, or a NaN level).
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// dst = table[src]; table holds 256 entries.
Status lookup(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst, std::ptrdiff_t dstStep, Size size,
              const std::uint8_t* table);

// Integer curve through count >= 2 knots (levels[k], values[k]), levels non-decreasing (repeated levels allowed).
// A sample v with levels[k] <= v < levels[k + 1] maps to
//   values[k] + (v - levels[k]) x (values[k + 1] - values[k]) / (levels[k + 1] - levels[k]),
// computed exactly and rounded to nearest with ties to even, then saturated to T. Of repeated levels the last one
// counts (an empty interval is skipped). A sample at or above the last level gives the last value; a sample below
// the first level gives the first value. T = std::uint8_t or std::int16_t.
template <class T>
Status lookupLinear(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, const int* levels,
                    const int* values, int count);

// Float curve through count >= 2 knots, levels non-decreasing. A sample v with levels[k] <= v < levels[k + 1] maps
// to values[k] + (v - levels[k]) x (values[k + 1] - values[k]) / (levels[k + 1] - levels[k]), evaluated in single
// precision in that order (difference, product, quotient, sum). A sample below the first level, at or above the
// last level, or NaN passes through unchanged.
Status lookupLinear(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size,
                    const float* levels, const float* values, int count);

}  // namespace prim

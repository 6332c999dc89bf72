// Moves between a run of samples of interleaved integer pixels and float pixels of 1 or 3 channels, with the
// scaling the host-pixel loaders and stores need. Pixels of the integer side hold `channels` samples of which
// `first` .. `first` + n - 1 are moved (n = the float side's channel count); the others are neither read nor
// written.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// dst(x, y)[c] = float(src(x, y)[first + c]) x scale + offset, the product rounded to float before the sum.
template <class S>
Status loadSamples(const S* src, std::ptrdiff_t srcStep, int channels, int first, float* dst, std::ptrdiff_t dstStep,
                   int dstChannels, Size size, float scale, float offset);

// dst(x, y)[first + c] = the smaller of src(x, y)[c] rounded to nearest (ties to even) and saturated, and
// `ceiling`.
template <class D>
Status storeSamples(const float* src, std::ptrdiff_t srcStep, int srcChannels, D* dst, std::ptrdiff_t dstStep,
                    int channels, int first, Size size, D ceiling);

}  // namespace prim

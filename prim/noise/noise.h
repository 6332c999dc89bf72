// Gaussian noise added to float regions, from a generator of our own so that a seed gives the same samples on
// every platform, compiler and standard library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// Adds mean + stdDev x g to every sample, row by row, where g are successive approximately standard normal
// values: each is the sum of 12 uniform 24-bit integers, centred and scaled by 2^-24 (mean 0, variance 1 - 2^-48,
// bounded by +-6). The uniforms come from a counter hashed with a fixed integer mixer; *seed is the counter: it
// is read at the start and receives the state after the last sample, so consecutive calls continue the sequence.
// Only integer arithmetic and one float multiply-add per sample: bit-identical everywhere.
// kBadArg for a non-finite mean or deviation.
Status addRandGauss(float* data, std::ptrdiff_t step, Size size, float mean, float stdDev, std::uint32_t* seed);

}  // namespace prim

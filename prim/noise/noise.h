// Gaussian noise added to regions, from a generator of our own so that a seed gives the same samples on every
// platform, compiler and standard library.
//
// The generator: Gaussian value n of a seed is the sum of 12 uniform 24-bit integers, centred and scaled by 2^-24
// (mean 0, variance 1 - 2^-48, bounded by +-6). Uniform k of value n is the top 24 bits of a fixed integer mixer
// applied to seed + (12 n + k + 1) x 0x9e3779b9 (mod 2^32): a counter, so any value of the sequence can be had
// without the ones before it, and a region's pattern does not depend on how its rows are split among threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// Adds mean + stdDev x g to every sample, row by row, g being values 0, 1, 2, ... of the sequence of *seed. *seed
// is read at the start and receives the counter after the last uniform used, so consecutive calls continue the
// sequence. Only integer arithmetic and one float multiply-add per sample: bit-identical everywhere.
// kBadArg for a non-finite mean or deviation.
Status addRandGauss(float* data, std::ptrdiff_t step, Size size, float mean, float stdDev, std::uint32_t* seed);

// Adds noise of mean 0 to samples first .. first + count - 1 of every pixel of `channels` samples; the other
// samples are neither read nor written. Sample c of pixel (x, y) takes value (y x width + x) x count + c of the
// sequence of `seed`: v becomes float(v) + stdDev x g (single precision), rounded to nearest with ties to even
// and saturated to T. T is std::uint8_t or std::int16_t.
// kChannelErr unless 1 <= count and first + count <= channels <= 4; kBadArg for a non-finite deviation.
template <class T>
Status addRandGaussChannels(T* data, std::ptrdiff_t step, Size size, int channels, int first, int count,
                            float stdDev, std::uint32_t seed);

namespace hooks {
// Selects the sequential generator (true) instead of the vectorised one in addRandGaussChannels, for the tests
// that hold them equal.
void useScalarNoise(bool on);
}  // namespace hooks

}  // namespace prim

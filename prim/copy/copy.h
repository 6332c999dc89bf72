// Copy, constant fill and channel moves between one-channel and interleaved regions.
// Regions are (pointer to first sample, row step in bytes, size in pixels); steps may be negative.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// Copies width x channels samples per row. Regions must not overlap.
template <class T>
Status copy(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int channels = 1);

// Sets every pixel to `value` (channels samples, one per channel).
template <class T>
Status set(const T* value, T* dst, std::ptrdiff_t dstStep, Size size, int channels);
template <class T>
Status set(T value, T* dst, std::ptrdiff_t dstStep, Size size);

// Sample `channel` of each pixel of an interleaved region of `srcChannels` samples per pixel into a one-channel
// region, and back. srcChannels/dstChannels are 3 or 4.
template <class T>
Status extractChannel(const T* src, std::ptrdiff_t srcStep, int srcChannels, int channel, T* dst,
                      std::ptrdiff_t dstStep, Size size);
template <class T>
Status insertChannel(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, int dstChannels,
                     int channel, Size size);

}  // namespace prim

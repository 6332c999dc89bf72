// Gaussian pyramid steps with the 5x5 kernel (1, 4, 6, 4, 1) / 16 along each axis, one-channel float.
// Regions are (pointer to first sample, row step in bytes, size in pixels); steps may be negative.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/core/geometry.h"

namespace prim {

// Size of reduce's destination for a source of `src`: ((w + 1) / 2, (h + 1) / 2).
Size pyramidReducedSize(Size src);

// Bytes of work buffer that reduce and expand need for sources up to `width` samples wide; kSizeErr when
// width is not positive or the count overflows.
Status pyramidReduceBufferSize(int width, int* bytes);
Status pyramidExpandBufferSize(int width, int* bytes);

// dst(x, y) = sum over i, j in -2..2 of k(i) k(j) src(2x + i, 2y + j) / 256. Samples outside the source are
// mirrored about the edge sample (src(-1) = src(1), src(w) = src(w - 2)). dst is pyramidReducedSize(srcSize).
Status pyramidReduce(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                     std::uint8_t* buffer);

// dst is 2w x 2h. Along each axis: out(2x) = (s(x - 1) + 6 s(x) + s(x + 1)) / 8, out(2x + 1) = (s(x) + s(x + 1)) / 2;
// s(-1) = s(1) (mirrored) and s(w) = s(w - 1) (repeated).
Status pyramidExpand(const float* src, std::ptrdiff_t srcStep, Size srcSize, float* dst, std::ptrdiff_t dstStep,
                     std::uint8_t* buffer);

}  // namespace prim

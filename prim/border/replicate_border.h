// Replication of a region's inner edge into its outer rows and columns, and copies of a region's border stripes.
#pragma once

#include <cstddef>

#include "prim/core/geometry.h"

namespace prim {

// In a region of `size` pixels of `channels` samples: rows 0..top-1 become copies of row `top`; the last `bottom`
// rows copies of the row above them; then in every row the first `left` pixels take the value of pixel `left`
// and the last `right` pixels that of the pixel just left of them. Corners so repeat the nearest inner corner.
// Counts must leave at least one inner row and column (kSizeErr otherwise); negative counts are refused.
template <class T>
Status replicateBorder(T* data, std::ptrdiff_t step, Size size, int channels, int top, int bottom, int left,
                       int right);

// Copies from src into the same places of dst, in this order: the first `top` and the last `bottom` rows, then
// the first `left` and the last `right` columns of the region; a zero count copies nothing. Counts beyond the
// region or negative are refused (kSizeErr, kBadArg), nothing copied.
template <class T>
Status copyBorder(const T* src, std::ptrdiff_t srcStep, T* dst, std::ptrdiff_t dstStep, Size size, int top,
                  int bottom, int left, int right);

}  // namespace prim

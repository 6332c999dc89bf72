// Replication of a region's inner edge into its outer rows and columns.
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

}  // namespace prim

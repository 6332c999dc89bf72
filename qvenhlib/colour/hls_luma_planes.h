// Colour functions on float planes: R, G, B to H, L, S and back in place, and the BT.601 luma of three planes.
#pragma once

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// planes R, G, B (clamped to [0, 1] first) become H, L, S over the first plane's region. Returns 1, or 0 (nothing
// changed) for a missing plane or planes whose regions are smaller than the first.
int rgbToHlsPlanes(IMG<float, 1>* const planes[3]);
// planes H, L, S (clamped to [0, 1] first) become R, G, B; results as rgbToHlsPlanes.
int hlsToRgbPlanes(IMG<float, 1>* const planes[3]);

// y = (0.299 r + 0.587 g) + 0.114 b over y's region, in single precision; does nothing when an image is missing
// or r, g or b is smaller than y's region.
void rgbPlanesToLuma(IMG<float, 1>* r, IMG<float, 1>* g, IMG<float, 1>* b, IMG<float, 1>* y);

}  // namespace qvenh

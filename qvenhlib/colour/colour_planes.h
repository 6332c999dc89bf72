// R, G, B float planes to a scaled Y, Cb, Cr and back, in place.
#pragma once

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The four 3 x 4 matrices of the conversions, indexed by Twist. Forward rows are the BT.601 full-range Y, Cb, Cr
// rows scaled by 1/1.402, 0.77412 and 0.74576; the offset forms move Cb by 0.61176 and Cr by 0.53725 so that
// offset chroma is never negative for R, G, B in [0, 1].
enum class Twist : int { kForwardCentred = 0, kForwardOffset = 1, kInverseCentred = 2, kInverseOffset = 3 };
extern const float ycbcrTwist[4][3][4];

// planes: R, G, B in, Y, Cb, Cr out, over the first plane's full size from each plane's region origin, each
// plane's rows stepped by its own step. centred != 0 selects zero-centred chroma. Both return 1; 102 is thrown
// when the planes are refused (none of them then changed).
int rgbToYCbCrPlanes(GIMG<float>* const planes[3], unsigned char centred);
int yCbCrPlanesToRgb(GIMG<float>* const planes[3], unsigned char centred);

}  // namespace qvenh

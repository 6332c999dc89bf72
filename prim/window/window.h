// Window functions applied in place to float vectors.
#pragma once

#include "prim/core/status.h"

namespace prim {

// Multiplies v[i] by the generalised Blackman window (alpha + 1)/2 - 0.5 cos(2 pi i/(n-1)) - (alpha/2)
// cos(4 pi i/(n-1)), evaluated from both ends so that the window is exactly symmetric; v[0] and v[n-1] are
// multiplied by the window's end value. n must be at least 3.
Status winBlackman(float* v, int n, float alpha);

// v[i] -= value.
Status subC(float* v, int n, float value);

}  // namespace prim

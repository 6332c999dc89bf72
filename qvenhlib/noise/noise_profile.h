// Noise level and grain width of a float plane, and the six-value noise profile over two pyramid levels.
#pragma once

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// out[0]: the noise level, out[1]: the grain width of the plane's region (CNoiseEstimator::estimateWithGrain).
// Returns 1, or 0 for a missing plane or record.
int estimateNoiseWithGrain(const IMG<float, 1>* plane, float* out);

// A one-level Gaussian pyramid of the plane: profile[0] = profile[3] = the mean of the half-size level,
// profile[1], profile[2] the noise level (x 1.5) and grain width of the full-size level, profile[4], profile[5]
// those of the half-size level. Returns 1, or 0 for a missing plane or profile.
int estimateNoiseProfile(GIMG<float>* plane, float* profile);

}  // namespace qvenh

// Single-scale oriented denoisers of 16-bit planes, in place, on the quadrature banks of oriented_kernels.h.
//
// Every orientation gets a per-pixel gain that grows with its even/odd magnitude above the noise level, held
// between minGain and maxGain (first raised to minGain, then lowered to maxGain, so maxGain wins when the two
// cross); the image is rebuilt as the sum of the gain-weighted even responses. Weak, noise-like responses fall
// towards minGain; strong oriented structure is kept or, with maxGain above 1, boosted.
//
// Only the interior of (width - 16) x (height - 16) pixels at (8, 8) is rebuilt; the kernels read at most 4
// pixels around it. lowSigma: when it selects detail mode, only the detail above a Gaussian low-pass of those
// horizontal and vertical sigmas is treated and the low-pass is added back. medianType 1..4 median-filters the
// whole image first (1 cross 3x3, 2 square 3x3, 3 5x5, 4 7x7), any other value does not. orientations: 4 or 8.
// Results: 1 when processed, 0 when rejected with the image untouched. Work images that cannot be had throw
// MemoryException. Both run in the calling thread and keep no state.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// One plane. Rejects images of width or height 16 or less, noise < 1e-20 together with scale < 0.5, and
// orientation counts other than 4 and 8. Direct mode when lowSigma[0] < 0.2. The gain of a response r = |even| +
// |odd| is (r - noise) / max(noise x scale, 1e-15). The 8-pixel frame keeps its values (after the median).
int tdwldn_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, float noise, float scale, float maxGain,
                    float minGain, int orientations);

// Three planes with one gain shared by the planes: the mean of the planes' gains (r_p - noise[p]) /
// max(noise[p] x scale[p], 1e-15). Rejects only by size and orientation count. Direct mode when both sigmas are
// below 0.2. In detail mode the frame takes the low-pass; in direct mode it keeps its values (after the median).
int tdwldn_16sRGB_P3IR(PIMG3<short>* img, const float lowSigma[2], int medianType, const float noise[3],
                       const float scale[3], float maxGain, float minGain, int orientations);

}  // namespace rklib

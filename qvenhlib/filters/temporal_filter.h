// Five-tap temporal filter over a sequence of float frames, in place: frame i (2 <= i <= count - 3) becomes
// w0 f[i-2] + w1 f[i-1] + w2 f[i] + w3 f[i+1] + w4 f[i+2] of the unfiltered frames, summed as
// ((((w2 f[i] + w0 f[i-2]) + w1 f[i-1]) + w3 f[i+1]) + w4 f[i+2]) in single precision. Frames 0, 1, count - 2
// and count - 1 are not changed, nor anything when count <= 4.
#pragma once

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Returns 0, or with more than four frames 4 (nothing changed) for a missing frame list, frame or weight list, 2 (nothing changed) when a
// frame's region differs in size from frame 0's. Throws the image allocation codes and 103.
int temporalFilter5_32f_C1(IMG<float, 1>* const* frames, int count, const float* weights);
int temporalFilter5_32f_C3(IMG<float, 3>* const* frames, int count, const float* weights);

}  // namespace qvenh

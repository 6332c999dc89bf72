// Float and complex vector operations. Complex vectors are interleaved (re, im) float pairs; `len` counts
// complex values for the complex forms and floats for the real ones. Each returns a negative Status and does
// nothing on a null pointer or len <= 0. In-place forms write their last argument.
#pragma once

#include "prim/core/status.h"

namespace prim {

// srcDst[k] = src[k] * srcDst[k] (complex product).
Status mulComplex(const float* src, float* srcDst, int len);
// dst[k] = |src[k]| = sqrt(re^2 + im^2) in single precision.
Status magnitude(const float* src, float* dst, int len);
// srcDst[k] (complex) *= gain[k] (real).
Status mulComplexByReal(const float* gain, float* srcDst, int len);
// srcDst[k] *= src[k] (real).
Status mul(const float* src, float* srcDst, int len);
// srcDst[k] *= value (real).
Status mulC(float value, float* srcDst, int len);
// The sum of src[0..len-1] accumulated in order in double precision.
Status sum(const float* src, int len, double* result);

}  // namespace prim

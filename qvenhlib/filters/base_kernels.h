// Gaussian kernel builders: one-dimensional float and 16-bit kernels, and two-dimensional 8-bit and 32-bit
// kernels (the latter a structuring function for grey-scale morphology).
#pragma once

#include <cstdint>

namespace qvenh {


// kernel[i] = exp(-0.5 b^2 / sigma^2), b = i - trunc(n / 2), normalised to a single-precision sum of 1.
// n <= 0 does nothing; sigma <= 0 (or NaN) gives the unit impulse at b = 0.
void gaussKernel_32f(float* kernel, int n, float sigma);
// kernel[i] = the low 16 bits of trunc(exp(-0.5 b^2 / sigma^2) x scale); returns the sum of the stored values
// (the divisor that normalises the kernel), 0 when n <= 0. sigma <= 0 gives the impulse trunc(scale) at b = 0.
int gaussKernel_16s(std::int16_t* kernel, int n, float sigma, int scale);

// n x n kernels, row by row, centred at 0.5 n - 0.5, from the variance (not the standard deviation); a
// variance <= 0 gives the limit (1 at a centre sample, 0 elsewhere). Allocated with prim::alignedAlloc; the
// caller frees them with prim::alignedFree. Null for n <= 0 or an n x n that overflows; throws 108 when the
// memory cannot be had.
//   creatGaussian2D_8u: trunc(255 exp(-0.5 d^2 / variance)).
//   creatGaussianMorph_32s: trunc((exp(-0.5 d^2 / variance) - 1) x scale): 0 at the centre, falling towards
//   -scale.
std::uint8_t* creatGaussian2D_8u(float variance, int n);
std::int32_t* creatGaussianMorph_32s(float variance, int n, int scale);

}  // namespace qvenh

/*
 * Builds Gaussian kernels: the one-dimensional builders weight each tap with weight1D in double
 * and store it as float or 16-bit, and the two-dimensional builders share gaussian2D, which
 * allocates an aligned n x n array and fills it in parallel through a per-type value mapping.
 */
#include "qvenhlib/filters/base_kernels.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "prim/core/alloc.h"
#include "prim/core/cpu.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// exp(-0.5 b^2 / sigma^2) with sigma^2 in single precision and the exponential in double; the limit for a
// sigma that is not positive.
double weight1D(int b, float sigma) {
  // The negated test also catches a NaN sigma, giving the impulse.
  if (!(sigma > 0.0f)) return b == 0 ? 1.0 : 0.0;
  const float sigma2 = sigma * sigma;
  return std::exp(-0.5 * b * b / static_cast<double>(sigma2));
}

// The n x n kernel of value(g) for the single-precision Gaussian g at every sample, filled in a parallel loop.
template <class T, class Value>
T* gaussian2D(float variance, int n, Value value) {
  if (n <= 0 || n > std::numeric_limits<int>::max() / n) return nullptr;
  const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  auto* kernel = static_cast<T*>(prim::alignedAlloc(count * sizeof(T)));
  if (kernel == nullptr) throw static_cast<int>(kErrVectorAlloc);
  // Centre example: n = 5 gives c = 2, so one sample has d2 = 0; n = 4 gives c = 1.5, no sample
  // has d2 = 0, and a variance <= 0 yields all zeros.
  const float c = 0.5f * static_cast<float>(n) - 0.5f;
#pragma omp parallel
  {
    const prim::FpModeScope fp;
#pragma omp for schedule(static)
    for (int y = 0; y < n; ++y) {
      const float dy = static_cast<float>(y) - c;
      for (int x = 0; x < n; ++x) {
        const float dx = static_cast<float>(x) - c;
        const float d2 = dx * dx + dy * dy;
        const float g = variance > 0.0f ? std::exp(-0.5f * d2 / variance) : (d2 == 0.0f ? 1.0f : 0.0f);
        kernel[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)] = value(g);
      }
    }
  }
  return kernel;
}

}  // namespace

void gaussKernel_32f(float* kernel, int n, float sigma) {
  if (kernel == nullptr || n <= 0) return;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    // b = i - n / 2 with integer division: n = 4 gives b = -2, -1, 0, 1, so even-length kernels
    // are not symmetric.
    kernel[i] = static_cast<float>(weight1D(i - n / 2, sigma));
    sum = sum + kernel[i];
  }
  for (int i = 0; i < n; ++i) kernel[i] = kernel[i] / sum;
}

int gaussKernel_16s(std::int16_t* kernel, int n, float sigma, int scale) {
  if (kernel == nullptr || n <= 0) return 0;
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    const int v = prim::truncate<int>(weight1D(i - n / 2, sigma) * scale);
    // The cast through uint16_t keeps the low 16 bits and sum adds the stored signed values, e.g.
    // v = 40000 is stored and summed as -25536.
    kernel[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    sum += kernel[i];
  }
  return sum;
}

std::uint8_t* creatGaussian2D_8u(float variance, int n) {
  return gaussian2D<std::uint8_t>(variance, n, [](float g) { return prim::truncate<std::uint8_t>(255.0f * g); });
}

std::int32_t* creatGaussianMorph_32s(float variance, int n, int scale) {
  const float s = static_cast<float>(scale);
  // At the centre g = 1 gives 0; at d2 = 2 variance, g = exp(-1) gives about -0.632 scale,
  // truncated towards zero.
  return gaussian2D<std::int32_t>(variance, n, [s](float g) { return prim::truncate<std::int32_t>((g - 1.0f) * s); });
}

}  // namespace qvenh

#include "rklib/src/filters/gauss_kernels.h"

#include <algorithm>
#include <cmath>

#include "prim/core/saturate.h"
#include "rklib/src/filters/tvgauss11.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// exp(-k^2 / (2 s2)) with s2 = sigma^2 formed in single precision and the rest in double.
double bell(int k, float s2) {
  return std::exp(-static_cast<double>(k) * k / (2.0 * static_cast<double>(s2)));
}

// Integer part of a non-negative multiple of sigma, held small enough to size a kernel (NaN gives 0).
int sizingUnits(double scaled) {
  return scaled >= 64.0 ? 64 : (scaled >= 0.0 ? static_cast<int>(scaled) : 0);
}

int clampLength(int length) {
  return std::clamp(length, 5, kMaxTaps);
}

// Taps of a Gaussian of `sigma` over -half..half divided by their sum, all in double.
template <std::size_t N>
std::array<double, N> normalisedBell(double sigma) {
  constexpr int half = static_cast<int>(N / 2);
  std::array<double, N> t{};
  double sum = 0;
  for (int k = -half; k <= half; ++k) sum += t[k + half] = std::exp(-static_cast<double>(k) * k / (2 * sigma * sigma));
  for (double& v : t) v /= sum;
  return t;
}

}  // namespace

IntKernel gauss9Kernel(float sigma) {
  IntKernel kernel;
  kernel.length = 9;
  kernel.divisor = 0;
  const float s2 = sigma * sigma;
  for (int k = -4; k <= 4; ++k) {
    const std::int32_t tap = prim::truncate<std::int32_t>(512.0 * bell(k, s2));
    kernel.taps[k + 4] = tap;
    kernel.divisor += tap;
  }
  return kernel;
}

int floatKernelLength(float sigma) {
  return clampLength((sizingUnits(3.0 * static_cast<double>(sigma)) & ~1) + 3);
}

FloatKernel floatKernel(float sigma) {
  FloatKernel kernel;
  kernel.length = floatKernelLength(sigma);
  const int c = kernel.anchor();
  const float s2 = sigma * sigma;
  float sum = 0;
  for (int i = -c; i <= c; ++i) {
    // exp(-0.5 i^2 / s2) is bell(i, s2): the same double expression.
    const float tap = static_cast<float>(bell(i, s2));
    kernel.taps[i + c] = tap;
    sum += tap;
  }
  for (int i = 0; i < kernel.length; ++i) kernel.taps[i] /= sum;
  return kernel;
}

int verticalIntLength(float sigma) {
  return clampLength((sizingUnits(4.0 * static_cast<double>(sigma)) & ~1) + 3);
}
int horizontalIntLength(float sigma) {
  return clampLength(sizingUnits(4.0 * static_cast<double>(sigma)) | 1);
}

IntKernel intKernel(float sigma, int length) {
  IntKernel kernel;
  kernel.length = length;
  kernel.divisor = 0;
  const int c = kernel.anchor();
  const float s2 = sigma * sigma;
  for (int i = -c; i <= c; ++i) {
    const std::int32_t tap = prim::truncate<std::int32_t>(512.0 * bell(i, s2));
    kernel.taps[i + c] = tap;
    kernel.divisor += tap;
  }
  return kernel;
}

const float* gauss17Kernel(int type) {
  static const std::array<std::array<float, kMaxTaps>, 5> kTable = [] {
    constexpr double kSigmas[5] = {1.0, 2.5, 4.0, 2.0, 5.0};
    std::array<std::array<float, kMaxTaps>, 5> table{};
    for (int t = 0; t < 5; ++t) {
      const auto taps = normalisedBell<kMaxTaps>(kSigmas[t]);
      for (int i = 0; i < kMaxTaps; ++i) table[t][i] = static_cast<float>(taps[i]);
    }
    // The narrowest kernel's far tails are held at these fixed small values, not their computed ones.
    constexpr float kTails[3] = {6.07588e-9f, 9.13e-12f, 1e-14f};
    for (int k = 6; k <= 8; ++k) table[0][8 + k] = table[0][8 - k] = kTails[k - 6];
    return table;
  }();
  return type >= 1 && type <= 5 ? kTable[type - 1].data() : nullptr;
}


const std::array<std::array<float, 7>, 20> gaussKernels7 = [] {
  std::array<std::array<float, 7>, 20> table{};
  for (int i = 0; i < 20; ++i) {
    const auto taps = normalisedBell<7>(0.5 + 0.1 * i);
    for (int k = 0; k < 7; ++k) table[i][k] = static_cast<float>(std::nearbyint(taps[k] * 1e4) / 1e4);
  }
  return table;
}();

const float* gaussKernel7For(float sigma) {
  const double r = (static_cast<double>(sigma) - 0.54) * 10.0;
  const int row = r >= 19.0 ? 19 : (r >= 1.0 ? static_cast<int>(r) : 0);
  return gaussKernels7[row].data();
}

}  // namespace rklib

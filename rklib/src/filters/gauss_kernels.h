// Kernels of the separable Gaussian filters. Every kernel is symmetric and odd in length with its anchor in the
// middle; integer kernels are scaled so that the centre tap is 512 and divide by their tap sum.
#pragma once

#include <array>
#include <cstdint>

namespace rklib {


constexpr int kMaxTaps = 17;

template <class W>
struct Kernel {
  std::array<W, kMaxTaps> taps{};
  int length = 0;
  int divisor = 1;  // integer kernels only
  int anchor() const { return (length - 1) / 2; }
};
using IntKernel = Kernel<std::int32_t>;
using FloatKernel = Kernel<float>;

// A pass runs only for a sigma above 0.4; the float is compared widened to double, so 0.4f (just above 0.4)
// runs. NaN never runs.
inline bool passRuns(float sigma) {
  return static_cast<double>(sigma) > 0.4;
}

// The 9-tap integer kernel of the gauss9 filters.
IntKernel gauss9Kernel(float sigma);

// The normalised float kernel of the variable-length filters: 5 to 17 taps from 3 sigma.
int floatKernelLength(float sigma);
FloatKernel floatKernel(float sigma);

// The integer kernels of the 16-bit variable-length filter, sized from 4 sigma: the vertical pass rounds the
// length down to even and adds 3, the horizontal pass sets its lowest bit; both are kept within 5..17.
int verticalIntLength(float sigma);
int horizontalIntLength(float sigma);
IntKernel intKernel(float sigma, int length);

// The 17-tap kernel of a gauss17 type 1..5, or null for any other type.
const float* gauss17Kernel(int type);

}  // namespace rklib

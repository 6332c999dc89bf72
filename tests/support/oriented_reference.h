// Naive double-precision references for the oriented filter banks: the 2-D convolution of one kernel written
// out tap by tap, and the frequency response of a kernel.
#pragma once

#include <cmath>
#include <vector>

#include "rklib/src/oriented/oriented_kernels.h"

using namespace rklib;

namespace qvtest {

// A plane of doubles, row major, `width` wide.
struct PlaneD {
  int width = 0, height = 0;
  std::vector<double> v;
  double& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
  double at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

// out(x, y) = sum over rows j, columns i of kernel(j, i) x in(x + a - i, y + a - j), for (x, y) at least the
// anchor inside the plane (0 elsewhere).
inline PlaneD convolveOriented(const PlaneD& in, const float* kernel, int side) {
  const int a = side / 2;
  PlaneD out{in.width, in.height, std::vector<double>(in.v.size(), 0.0)};
  for (int y = a; y < in.height - a; ++y)
    for (int x = a; x < in.width - a; ++x) {
      double s = 0;
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) s += double{kernel[j * side + i]} * in.at(x + a - i, y + a - j);
      out.at(x, y) = s;
    }
  return out;
}

// The real part (even) or the imaginary part up to sign (odd) of the kernel's transform at frequency
// (fx, fy) in cycles per pixel: sum of kernel(j, i) x cos or sin of 2 pi (fx u + fy v), u and v the column and
// row offsets from the centre.
inline double kernelResponse(const float* kernel, int side, bool odd, double fx, double fy) {
  const int a = side / 2;
  const double twoPi = 6.283185307179586;
  double r = 0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double ph = twoPi * (fx * (i - a) + fy * (j - a));
      r += kernel[j * side + i] * (odd ? std::sin(ph) : std::cos(ph));
    }
  return r;
}

}  // namespace qvtest

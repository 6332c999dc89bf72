// A photograph-like test image: smooth colour fields with Gaussian noise of a given deviation, as a noisy camera
// image has; its chroma is far smoother than uniform random samples, which matters to histogram medians.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/random_image.h"

namespace qvtest {

// Interleaved RGB samples, 0..maxValue, noise deviation `sigma` in sample levels.
template <class T>
std::vector<T> photoLike(int w, int h, double maxValue, double sigma, std::uint64_t seed) {
  Rng rng(seed);
  std::vector<T> v(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const double base = 0.5 + 0.3 * std::sin(x * 0.004 * (c + 1) + y * 0.003) * std::cos(y * 0.005 - c);
        double g = -6.0;
        for (int k = 0; k < 12; ++k) g += rng.uniform();
        const double s = std::round(base * maxValue + sigma * g);
        v[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<T>(s < 0 ? 0 : (s > maxValue ? maxValue : s));
      }
  return v;
}

}  // namespace qvtest

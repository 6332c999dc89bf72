// Portable Gaussian test noise (Box-Muller on the portable generator), the same on every platform.
#pragma once

#include <cmath>
#include <cstdint>

#include "tests/support/random_image.h"

namespace qvtest {

class GaussianNoise {
 public:
  explicit GaussianNoise(std::uint64_t seed) : rng_(seed) {}
  double next() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    const double u = 1.0 - rng_.uniform();  // (0, 1]
    const double v = rng_.uniform();
    const double r = std::sqrt(-2.0 * std::log(u));
    spare_ = r * std::sin(6.283185307179586 * v);
    hasSpare_ = true;
    return r * std::cos(6.283185307179586 * v);
  }

 private:
  Rng rng_;
  double spare_ = 0.0;
  bool hasSpare_ = false;
};

}  // namespace qvtest

// One-channel float test planes as sub-views: the region sits inside a larger image with a margin on every side,
// so that the row step differs from the width and a read or write outside the region shows up in the margin.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/img.h"
#include "tests/support/random_image.h"

using namespace rk;

namespace qvtest {

inline constexpr int kPlaneMargin = 5;
inline constexpr float kMarginValue = -777.0f;

inline std::unique_ptr<GIMG<float>> makePlane(int width, int height, const std::function<float(int, int)>& value) {
  auto image = std::make_unique<GIMG<float>>(width + 2 * kPlaneMargin, height + 2 * kPlaneMargin);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) image->row(y)[x] = kMarginValue;
  image->moveOrigin(kPlaneMargin, kPlaneMargin);
  image->roiWidth = width;
  image->roiHeight = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image->roiRow(y)[x] = value(x, y);
  return image;
}

inline std::unique_ptr<GIMG<float>> randomPlane(int width, int height, std::uint64_t seed) {
  Rng rng(seed);
  return makePlane(width, height, [&](int, int) { return static_cast<float>(rng.uniform()); });
}

// Whether the margin around the region still holds kMarginValue everywhere.
inline bool marginIntact(const GIMG<float>& image) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const bool inside = x >= kPlaneMargin && x < kPlaneMargin + image.roiWidth && y >= kPlaneMargin &&
                          y < kPlaneMargin + image.roiHeight;
      if (!inside && image.row(y)[x] != kMarginValue) return false;
    }
  return true;
}

inline float at(IMG<float, 1>& image, int x, int y) {
  return image.roiRow(y)[x];
}

// The region's samples, row after row.
inline std::vector<float> regionSamples(GIMG<float>& image) {
  std::vector<float> v;
  for (int y = 0; y < image.roiHeight; ++y) v.insert(v.end(), image.roiRow(y), image.roiRow(y) + image.roiWidth);
  return v;
}

// Largest absolute difference between the regions of two planes of one size.
inline float maxAbsDiff(GIMG<float>& a, GIMG<float>& b) {
  float m = 0.f;
  for (int y = 0; y < a.roiHeight; ++y)
    for (int x = 0; x < a.roiWidth; ++x) m = std::fmax(m, std::fabs(a.roiRow(y)[x] - b.roiRow(y)[x]));
  return m;
}

// Standard normal samples by the Box-Muller transform on the portable generator.
class Gaussian {
 public:
  explicit Gaussian(std::uint64_t seed) : rng_(seed) {}
  double next() {
    const double u1 = 1.0 - rng_.uniform(), u2 = rng_.uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  Rng rng_;
};

// clean(x, y) plus Gaussian noise of standard deviation sigma.
inline std::unique_ptr<GIMG<float>> noisyPlane(int width, int height, std::uint64_t seed, float sigma,
                                               const std::function<float(int, int)>& clean) {
  Gaussian noise(seed);
  return makePlane(width, height, [&](int x, int y) { return clean(x, y) + static_cast<float>(sigma * noise.next()); });
}

// Whether every sample of the region is finite.
inline bool allFinite(IMG<float, 1>& image) {
  for (int y = 0; y < image.roiHeight; ++y)
    for (int x = 0; x < image.roiWidth; ++x)
      if (!std::isfinite(at(image, x, y))) return false;
  return true;
}

// Root-mean-square difference of the regions without a frame of `border` samples.
inline double rms(IMG<float, 1>& a, IMG<float, 1>& b, int border) {
  double s = 0;
  int n = 0;
  for (int y = border; y < a.roiHeight - border; ++y)
    for (int x = border; x < a.roiWidth - border; ++x, ++n) s += std::pow(at(a, x, y) - at(b, x, y), 2);
  return std::sqrt(s / n);
}

// A smooth test scene in [0.3, 0.7] with a slight ramp.
inline float smoothScene(int x, int y) {
  return static_cast<float>(0.5 + 0.2 * std::sin(x * 0.05) * std::cos(y * 0.04) + 0.001 * x);
}
inline std::unique_ptr<GIMG<float>> smoothPlane(int w, int h) { return makePlane(w, h, smoothScene); }

}  // namespace qvtest

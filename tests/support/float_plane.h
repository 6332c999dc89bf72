// Float planes for tests: a GIMG<float> whose region is a sub-view of a larger image (3 columns and 2 rows of
// slack on each side), so that a step/width mix-up shows.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "rkdll/src/img.h"
#include "tests/support/random_image.h"

namespace qvtest {

template <class Fn>
std::unique_ptr<GIMG<float>> makePlane(int width, int height, Fn value) {
  auto img = std::make_unique<GIMG<float>>(width + 6, height + 4);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) img->row(y)[x] = -99.f;
  img->moveOrigin(3, 2);
  img->roiWidth = width;
  img->roiHeight = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img->roiRow(y)[x] = value(x, y);
  return img;
}

// clean(x, y) plus roughly Gaussian noise of standard deviation sigma (a scaled sum of four uniforms).
template <class Fn>
std::unique_ptr<GIMG<float>> noisyPlane(int width, int height, std::uint64_t seed, float sigma, Fn clean) {
  Rng rng(seed);
  return makePlane(width, height, [&](int x, int y) {
    const double u = rng.uniform() + rng.uniform() + rng.uniform() + rng.uniform() - 2.0;
    return clean(x, y) + static_cast<float>(sigma * u * std::sqrt(3.0));
  });
}

// The region's samples, row after row.
inline std::vector<float> regionSamples(GIMG<float>& p) {
  std::vector<float> v;
  for (int y = 0; y < p.roiHeight; ++y) v.insert(v.end(), p.roiRow(y), p.roiRow(y) + p.roiWidth);
  return v;
}

// Largest absolute difference between the regions of two planes of one size.
inline float maxAbsDiff(GIMG<float>& a, GIMG<float>& b) {
  float m = 0.f;
  for (int y = 0; y < a.roiHeight; ++y)
    for (int x = 0; x < a.roiWidth; ++x) m = std::fmax(m, std::fabs(a.roiRow(y)[x] - b.roiRow(y)[x]));
  return m;
}

}  // namespace qvtest

/*
 * Wraps CNoiseEstimator in two entry points. One gives the noise level and grain width of a single
 * plane. The other builds a one-level pyramid and fills a six-value profile from both of its
 * levels. Each call owns its estimator and pyramid and releases them before returning.
 */
#include "qvenhlib/noise/noise_profile.h"

#include "qvenhlib/filters/image_pyramid.h"
#include "qvenhlib/noise/noise_estimator.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int estimateNoiseWithGrain(const IMG<float, 1>* plane, float* out) {
  if (plane == nullptr || plane->roi == nullptr || out == nullptr) return 0;
  CNoiseEstimator estimator;
  const int result = estimator.estimateWithGrain(*plane, out);
  estimator.release();
  return result;
}

int estimateNoiseProfile(GIMG<float>* plane, float* profile) {
  if (plane == nullptr || plane->roi == nullptr || profile == nullptr) return 0;
  CImagePyramid pyramid;
  pyramid.build(plane, 1, false);
  const GIMG<float>& half = *pyramid.levels[1];
  double sum = 0.0;
  for (int y = 0; y < half.height; ++y) {
    const float* row = half.row(y);
    for (int x = 0; x < half.width; ++x) sum += row[x];
  }
  profile[0] = profile[3] = static_cast<float>(sum / (static_cast<double>(half.width) * half.height));
  estimateNoiseWithGrain(pyramid.levels[0].get(), profile + 1);
  estimateNoiseWithGrain(pyramid.levels[1].get(), profile + 4);
  // Only the noise levels are scaled; the grain widths stay as estimated.
  profile[1] = profile[1] * 1.5f;
  profile[4] = profile[4] * 1.5f;
  pyramid.release();
  return 1;
}

}  // namespace qvenh

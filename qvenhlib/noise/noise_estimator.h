// Luma noise estimation on a 16-bit copy of a float plane (1.0 = full scale): the residual between the plane and
// a cross-median of it is smoothed by a second median, restricted to mid-dark samples, and the noise level is read
// off a quantile of its histogram. A block-search variant and a grain-width estimate serve the denoiser fronts.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CNoiseEstimator {
 public:
  CNoiseEstimator() = default;
  CNoiseEstimator(const CNoiseEstimator&) = delete;
  CNoiseEstimator& operator=(const CNoiseEstimator&) = delete;
  ~CNoiseEstimator() = default;

  // Frees the work images (throws 103 when a guard row was overwritten, after freeing all three).
  void release();
  // Makes the three work images width x height, keeping them when they already have that size.
  void prepareWork(int width, int height);

  // Noise level of the plane, or -1.0 when maskSize is neither 3 nor 5. Sets minLevel, meanLevel and noiseLevel.
  // The plane is only read. Throws the image allocation codes (102, 112, 113), 102 also when a step on the work
  // images fails (the histogram's table not allocated, say), and 103.
  float estimate(const IMG<float, 1>& luma);
  // out[0]: the estimate with mask size 5; out[1]: the grain width read from the ratio of the mask-3 and mask-5
  // estimates. Returns 1; maskSize is 5 afterwards.
  int estimateWithGrain(const IMG<float, 1>& luma, float out[2]);
  // Smallest mean absolute residual difference over 16 x 16 blocks, as a noise level; 1e-5 when no block
  // qualifies (planes below 37 samples in either direction). Sets minLevel, meanLevel and noiseLevel.
  float estimateByBlocks(const IMG<float, 1>& luma);

  std::unique_ptr<GIMG<std::int16_t>> work;
  std::unique_ptr<GIMG<std::int16_t>> residual;
  std::unique_ptr<GIMG<std::int16_t>> smoothed;
  float minLevel = 0.0f;
  float meanLevel = 0.0f;
  float noiseLevel = 0.0f;
  int maskSize = 5;
  float quantile = 0.5f;
  float darkFraction = 0.1f;
  float brightFactor = 1.0f;

 private:
  std::int16_t quantise(const IMG<float, 1>& luma);
};

// Grain width for the ratio of the mask-3 to the mask-5 estimate: 0 above the first breakpoint, 1.5 below the
// last, piecewise linear in between and never decreasing as the ratio falls.
float grainWidthForRatio(float ratio);

struct GrainRatioTable {
  float widths[13];
  float breakpoints[12];
  int count;
};
extern const GrainRatioTable grainRatioTable;

}  // namespace qvenh

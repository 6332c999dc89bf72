// Single-image block-matching denoiser. For every reference block it picks the best-matching patches from the
// cost map, transforms the group (3-D FFT; 2-D for one patch), computes one gain per spectral coefficient from
// the group of the reference image (soft ramp) or of a pilot estimate (Wiener), applies the gains to the same
// group gathered from each source image and adds the windowed inverse into the destinations, while a weight
// image collects the window weights. The destinations are finally divided by the weights.
#pragma once

#include <memory>

#include "prim/fft/fft.h"
#include "qvenhlib/blockmatch/nl_base.h"
#include "qvenhlib/blockmatch/nl_group.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Group size used for a match count 0..17.
inline constexpr int nlGroupSizeTable[18] = {1, 1, 2, 2, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 16, 16};

class CNLImDnCn : public CNLBase {
 public:
  // maxGroup is kept within 2..17 (the plan tables' range). Throws 107 (scratch) or 106 (a plan not created).
  CNLImDnCn(int maxGroup, int exclusionRadius, int patch, int window);
  // Patch 8, step 3, window 32, maxGroup 12, exclusion radius 1.
  CNLImDnCn();
  virtual ~CNLImDnCn();

  // Stores the parameters and computes the matching threshold and the per-frequency weights (for
  // grainWidth > 0.09). Returns 0. Call at least once before process.
  int setParams(float gainFloor, float strength, float rampFactor, float noiseSigma, float distanceFactor,
                float distanceFloor, float localNoiseFactor, int exclusionRadius, float grainWidth);

  // Matches blocks on refImages[0 .. refCount - 1] (1..3), takes the gains from `reference` (or from `pilot`
  // when given) and filters sources[i] into destinations[i], i < count (0..12). Every image must have the
  // region size of refImages[0], which must be at least the search window; the window must be at least patch
  // + step. Returns 0, 4 (counts, null images, geometry) or 2 (sizes differ); on 4 and 2 nothing is written.
  // Destinations must be distinct from every other image passed.
  int process(int refCount, IMG<float, 1>* const* refImages, IMG<float, 1>* reference, IMG<float, 1>* pilot,
              int count, IMG<float, 1>* const* sources, IMG<float, 1>* const* destinations);

  // filterCount, working images and the weight image for this size; returns the weight image.
  GIMG<float>* prepare(int width, int height, int count, int refCount);

  // What one worker of the block loop owns. The gain buffer ends in a guard word that release checks.
  class MatchContext final : public Context, public GroupWork {
   public:
    int bufferFloats = 0;
    int matchCount = 0;  // matches of the last block, the reference included
  };

  std::unique_ptr<Context> createContext() override;
  int TFdoABlock(Context* context, int blockX, int blockY, int windowX, int windowY, float referenceEnergy,
                 IMG<float, 1>* costMap) override;
  void releaseContext(std::unique_ptr<Context> context) override;

  float strength = 1.25f;
  float rampFactor = 3.0f;
  float noiseSigma = 0.005f;
  float localNoiseFactor = 1.5f;
  float gainFloor = 0.125f;
  float distanceFactor = 0.01f;
  float distanceFloor = 0.0f;
  int exclusionRadiusX;
  int exclusionRadiusY;
  int filterCount = 1;
  IMG<float, 1>* sources[12] = {};
  IMG<float, 1>* reference = nullptr;
  IMG<float, 1>* pilot = nullptr;
  IMG<float, 1>* destinations[12] = {};
  std::unique_ptr<GIMG<float>> weightImage;
  std::unique_ptr<GIMG<float>> window2D;
  int maxGroup;
  int patchRowFloats = 0;
  int patchRowBytes = 0;
  int groupFloats = 0;
  int slotFloats = 0;
  int matchLimit = 0;
  float distanceThreshold = 0.0f;
  // Threshold multiplier by group size.
  static constexpr float thresholdFactor[18] = {0.5f, 0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 1.0f,
                                                1.0f, 1.0f, 1.0f,    1.0f,   1.0f,    1.0f,  1.0f,    1.0f,   1.0f};

  // Per-frequency weights of one patch spectrum (p x patchRowFloats / 2 values), or null.
  const float* frequencyWeights() const { return freqWeights.get(); }

 private:
  void makePlans();
  // Filters the group of every source with the gains in the context and adds it, windowed by tile, into the
  // destinations.
  void filterGroup(MatchContext& ctx, int n, const prim::FftPlan& forward, const prim::FftPlan& inverse,
                   const GIMG<float>& tile);

  prim::FftPlan patchForward;
  prim::FftPlan patchInverse;
  // Group sizes 2, 4, 8, 12, 16.
  prim::FftPlan groupForward[5];
  prim::FftPlan groupInverse[5];
  const prim::FftPlan* forwardByCount[18] = {};
  const prim::FftPlan* inverseByCount[18] = {};
  AlignedFloats freqWeights;
};

}  // namespace qvenh

/*
 * Drives one of two denoising engines over a float plane, using the one setup built for the
 * current scale. setup swaps the engine and records scale, window and mode only after the new
 * engine exists; run and estimateNoise check the plane against the recorded windowSize. At scale 1
 * a copy of the plane is filtered back into the plane in one CNLImDenoise call. At other scales
 * runPhases splits the plane into phase tiles, matches on their mean, filters the tiles in one or
 * two CNLImDnCn calls and interleaves them back.
 */
#include "qvenhlib/blockmatch/nl_dual_pipeline.h"

#include <algorithm>

#include "prim/copy/copy.h"
#include "qvenhlib/blockmatch/polyphase_tiles.h"
#include "qvenhlib/noise/noise_profile.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr int kMultiPatch = 10;
constexpr int kSinglePatch = 8;
constexpr int kMaxSources = 12;  // what one CNLImDnCn::process call filters

// A block step, kept below the patch.
int stepFor(int step, int patch) { return patch >= step ? step : patch - 1; }

}  // namespace

CNLDualPipeline::~CNLDualPipeline() {
  multiDenoiser.reset();
  singleDenoiser.reset();
}

// A throw from an engine constructor leaves both engines released and scale, windowSize and
// fastMode as they were, so run then returns 4 for the missing engine.
int CNLDualPipeline::setup(int scaleIn, int windowIn, bool fastIn) {
  if (scaleIn < 1 || scaleIn > 4) return 4;
  const int patch = scaleIn == 1 ? kMultiPatch : kSinglePatch;
  const int step = stepFor(scaleIn == 1 ? (fastIn ? 5 : 4) : (fastIn ? 4 : 3), patch);
  // Example with windowIn 32: scale 2 gives window 16, which passes against patch 8 plus step 3 or
  // 4. Scale 3 gives 10 and scale 4 gives 8, both below 11, so 4 is returned and the old engine is
  // kept.
  const int window = scaleIn == 1 ? windowIn : windowIn / scaleIn;
  if (window < patch + step) return 4;

  multiDenoiser.reset();
  singleDenoiser.reset();
  if (scaleIn == 1) {
    // Group cap of 2^3 = 8 in fast mode and 2^4 = 16 otherwise, with an exclusion radius of 2
    // around each pick.
    multiDenoiser = std::make_unique<CNLImDenoise>(fastIn ? 3 : 4, 2, patch, window);
    multiDenoiser->blockStepX = multiDenoiser->blockStepY = step;
  } else {
    singleDenoiser = std::make_unique<CNLImDnCn>(fastIn ? 8 : 12, 1, patch, window);
    singleDenoiser->blockStepX = singleDenoiser->blockStepY = step;
  }
  scale = scaleIn;
  windowSize = windowIn;
  fastMode = fastIn;
  return 0;
}

bool CNLDualPipeline::accepts(const IMG<float, 1>* plane) const {
  // The plane is checked against the full windowSize even at scales 2..4, where each engine's
  // window is windowSize / scale.
  return scale >= 1 && scale <= 4 && plane != nullptr && plane->roi != nullptr && plane->roiWidth >= windowSize &&
         plane->roiHeight >= windowSize;
}

int CNLDualPipeline::run(IMG<float, 1>* plane, float* noise, float strengthIn, float rampIn, float factorIn) {
  if (!accepts(plane) || noise == nullptr) return 4;
  if (scale == 1 ? !multiDenoiser : !singleDenoiser) return 4;
  strength = strengthIn;
  rampFactor = rampIn;
  localNoiseFactor = factorIn;
  if (scale != 1) return runPhases(*plane, noise);

  // The negated comparison also sends a NaN level to the estimator.
  if (!(noise[0] >= 1e-4f)) estimateNoiseWithGrain(plane, noise);
  CNLImDenoise& d = *multiDenoiser;
  d.strength[0] = strength;
  d.noiseSigma[0] = noise[0];
  d.rampFactor = rampFactor;
  d.stopFactor = 2.5f;
  // The engine zeroes its destinations before matching, so the plane is read from a copy instead
  // of being both source and destination.
  GIMG<float> copy(plane->roiWidth, plane->roiHeight);
  checkStatus(prim::copy(plane->roi, plane->step, copy.data, copy.step, prim::Size{copy.width, copy.height}),
              kErrImageAlloc);
  IMG<float, 1>* sources[1] = {&copy};
  IMG<float, 1>* destinations[1] = {plane};
  const int result = d.process(&copy, 1, sources, destinations);
  copy.release();
  return result;
}

// Matching on the phase mean; the phase images filtered with its groups, at most kMaxSources per call (scale 4
// in two halves of eight on the same matching), and merged back only when every call succeeded.
int CNLDualPipeline::runPhases(IMG<float, 1>& plane, float* noise) {
  const int s = scale, phases = s * s;
  IMG<float, 1>* planes[1] = {&plane};
  CImageTiles split(1, planes, s, s);
  CImageTiles filtered(1, plane.roiWidth, plane.roiHeight, s, s);
  GIMG<float> mean(split.tileWidth(), split.tileHeight());
  IMG<float, 1>* means[1] = {&mean};
  split.average(1, means);
  if (!(noise[0] >= 1e-4f)) estimateNoiseWithGrain(&mean, noise);

  CNLImDnCn& d = *singleDenoiser;
  d.setParams(0.11f, strength, rampFactor, noise[0], 1.5f, 0.03f, localNoiseFactor, 2, 0.0f);
  // Example: scale 2 makes 4 phases in one call of 4, scale 3 makes 9 in one call of 9, and scale
  // 4 makes 16 in two calls of 8 that each match on the same mean again.
  const int calls = (phases + kMaxSources - 1) / kMaxSources;
  const int perCall = phases / calls;
  IMG<float, 1>* sources[16];
  IMG<float, 1>* destinations[16];
  for (int t = 0; t < phases; ++t) {
    sources[t] = split.tile(t);
    destinations[t] = filtered.tile(t);
  }
  int result = 0;
  // Stops at the first nonzero result, and merge is then skipped, so the plane is left unchanged.
  for (int c = 0; c < calls && result == 0; ++c)
    result = d.process(1, means, &mean, nullptr, perCall, sources + c * perCall, destinations + c * perCall);
  if (result == 0) filtered.merge(1, planes);
  mean.release();
  return result;
}

int CNLDualPipeline::estimateNoise(IMG<float, 1>* plane, float* out) {
  if (!accepts(plane) || out == nullptr) return 0;
  if (scale == 1) return estimateNoiseWithGrain(plane, out);
  IMG<float, 1>* planes[1] = {plane};
  CImageTiles split(1, planes, scale, scale);
  GIMG<float> mean(split.tileWidth(), split.tileHeight());
  IMG<float, 1>* means[1] = {&mean};
  split.average(1, means);
  const int result = estimateNoiseWithGrain(&mean, out);
  mean.release();
  return result;
}

}  // namespace qvenh

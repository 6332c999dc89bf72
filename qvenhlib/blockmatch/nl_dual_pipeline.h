// Block-matching denoiser of one float luma plane in one of two ways, chosen by its scale: at scale 1 the
// multi-image denoiser runs on the plane itself; at scales 2 to 4 the plane is split into scale x scale
// polyphase images, blocks are matched on their mean and every phase image is filtered with the same groups,
// then the phases are interleaved back.
#pragma once

#include <memory>

#include "qvenhlib/blockmatch/nl_im_denoise.h"
#include "qvenhlib/blockmatch/nl_im_dn_cn.h"
#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CNLDualPipeline {
 public:
  CNLDualPipeline() = default;
  CNLDualPipeline(const CNLDualPipeline&) = delete;
  CNLDualPipeline& operator=(const CNLDualPipeline&) = delete;
  // The multi-image engine goes first, then the single-image one.
  ~CNLDualPipeline();

  // Releases the engines and makes the one `scale` needs: scale 1 a CNLImDenoise with patch 10 and window
  // `windowSize`, scales 2..4 a CNLImDnCn with patch 8 and window windowSize / scale; fastMode takes smaller
  // groups and larger block steps. Returns 0, or 4 (nothing changed) for a scale outside 1..4 or a window
  // smaller than patch + step at that scale. Throws what the engines' construction throws.
  int setup(int scale, int windowSize, bool fastMode);

  // Denoises the plane's region in place. noise[0] is the noise level; below 1e-4 it is estimated (with the
  // grain width into noise[1]) and written back. Returns 0, or 4 (nothing changed) for a missing plane or noise
  // record, no engine, or a plane narrower or lower than windowSize.
  int run(IMG<float, 1>* plane, float* noise, float strength, float rampFactor, float localNoiseFactor);

  // The noise level and grain width of the plane at the current scale (of the phase mean at scales 2..4).
  // Returns the estimator's 1, or 0 for a scale outside 1..4 or a plane smaller than windowSize.
  int estimateNoise(IMG<float, 1>* plane, float* out);

  std::unique_ptr<CNLImDenoise> multiDenoiser;
  std::unique_ptr<CNLImDnCn> singleDenoiser;
  float strength = 1.2f;
  float localNoiseFactor = 1.5f;
  float rampFactor = 3.0f;
  int scale = 2;
  int windowSize = 32;
  bool fastMode = false;

 private:
  bool accepts(const IMG<float, 1>* plane) const;
  int runPhases(IMG<float, 1>& plane, float* noise);
};

}  // namespace qvenh

// Luma denoiser in the dual-tree wavelet domain: each coefficient keeps the larger of a ramp on its own
// normalised magnitude above a threshold and the ratio of a guide plane's magnitude (less a threshold) to its
// own, capped per level.
#pragma once

#include <memory>

#include "qvenhlib/wavelet/dtdwt2d.h"
#include "qvenhlib/wavelet/dtcwt_level_gain.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CDTDWT2dDnCRImpl {
 public:
  // Keeps the two transforms for a width x height plane and `levels` levels (rebuilt only when that changes).
  // 0, or 8 when a transform object cannot be made; transform exceptions propagate.
  int alloc(int width, int height, int levels);

  // Denoises plane's region in place, guided by guide (only read). 4 (nothing done) unless both regions have
  // the allocated size; a plane narrower or lower than half the padded size is left untouched (0); 8 when a
  // transform fails.
  int denoise(GIMG<float>* plane, GIMG<float>* guide, float guideThreshold, float threshold, float detailSize);

  static int dtcwtGainLookup(float g, float gains[kDtcwtGainLevels]) { return qvenh::dtcwtGainLookup(g, gains); }

  int width = 0;
  int height = 0;
  int levels = 0;
  std::unique_ptr<CDTDWT2d> planeDwt;
  std::unique_ptr<CDTDWT2d> guideDwt;
  float slope = 2.5f;
  float maxGain[8] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};

 private:
  void shrinkOrientation(int level, int orientation, float guideCut, float tau);
};

}  // namespace qvenh

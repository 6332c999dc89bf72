// Chroma denoiser in the dual-tree wavelet domain: Cb and Cr coefficients are shrunk by a ramp on their own
// magnitude, but kept at least in the proportion of luma detail that survived luma denoising (the denoised
// luma's magnitude over the original luma's).
#pragma once

#include <memory>

#include "qvenhlib/wavelet/dtdwt2d.h"
#include "qvenhlib/wavelet/dtcwt_level_gain.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CDTDWT2dDnCbCrImpl {
 public:
  // Keeps the four transforms for a width x height plane and `levels` levels (rebuilt only when that changes).
  // 0, or 8 when a transform object cannot be made; transform exceptions propagate (5 for levels outside 0..7).
  int alloc(int width, int height, int levels);

  // Denoises the regions of cb and cr in place, guided by refLuma (luma before luma denoising) and luma (after);
  // both luma planes are only read. 4 (nothing done) unless all four regions have the allocated size. A plane
  // narrower or lower than half the transforms' padded size is left untouched (0). 8 when a transform fails.
  int denoiseC(GIMG<float>* refLuma, GIMG<float>* luma, GIMG<float>* cb, GIMG<float>* cr, float cbThreshold,
               float crThreshold, float chromaBreadth, float lumaThreshold, float detailSize);

  static int dtcwtGainLookup(float g, float gains[kDtcwtGainLevels]) { return qvenh::dtcwtGainLookup(g, gains); }

  int width = 0;
  int height = 0;
  int levels = 0;
  std::unique_ptr<CDTDWT2d> refLumaDwt;
  std::unique_ptr<CDTDWT2d> lumaDwt;
  std::unique_ptr<CDTDWT2d> cbDwt;
  std::unique_ptr<CDTDWT2d> crDwt;
  float slope = 2.5f;
  float maxGain[8] = {1.3f, 1.1f, 1.05f, 1.f, 1.f, 1.f, 1.f, 1.f};

 private:
  void shrinkOrientation(int level, int orientation, float lumaCut, float cbTau, float crTau);
};

}  // namespace qvenh

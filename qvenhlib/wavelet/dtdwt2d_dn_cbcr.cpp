/*
 * Shrinks Cb and Cr in the dual-tree wavelet domain. denoiseC runs the forward transform of the
 * reference luma, denoised luma, Cb and Cr planes. It then scales each chroma detail coefficient
 * by a gain steered by the ratio of denoised to reference luma magnitude, and synthesises only Cb
 * and Cr back. alloc must have built the four transforms first, or denoiseC returns 4.
 */
#include "qvenhlib/wavelet/dtdwt2d_dn_cbcr.h"

#include <algorithm>

#include "qvenhlib/wavelet/dtcwt_jobs.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Both parts of one oriented sub-band of a transform, row by row.
struct ComplexBand {
  GIMG<float>* re;
  GIMG<float>* im;
  ComplexBand(const CDTDWT2d& t, int level, int orientation)
      : re(t.band(level, orientation, true)), im(t.band(level, orientation, false)) {}
};

}  // namespace

int CDTDWT2dDnCbCrImpl::alloc(int w, int h, int levelCount) {
  // The slot order is the one denoiseC relies on: the two luma transforms first, then Cb and Cr.
  std::unique_ptr<CDTDWT2d>* const slots[] = {&refLumaDwt, &lumaDwt, &cbDwt, &crDwt};
  return reallocTransforms(slots, 4, &width, &height, &levels, w, h, levelCount);
}

int CDTDWT2dDnCbCrImpl::denoiseC(GIMG<float>* refLuma, GIMG<float>* luma, GIMG<float>* cb, GIMG<float>* cr,
                                 float cbThreshold, float crThreshold, float chromaBreadth, float lumaThreshold,
                                 float detailSize) {
  if (!refLumaDwt || !lumaDwt || !cbDwt || !crDwt) return 4;
  // Every plane is read with the same size, so all four must have it.
  for (const GIMG<float>* p : {refLuma, luma, cb, cr})
    if (!planeHasSize(p, width, height)) return 4;
  const ImgSize size{width, height};
  CDTDWT2d* const transforms[] = {refLumaDwt.get(), lumaDwt.get(), cbDwt.get(), crDwt.get()};
  const GIMG<float>* const planes[] = {refLuma, luma, cb, cr};
  const int loaded = loadAndForward(transforms, planes, 4, size);
  // 2 means the planes are too small for the padded size; they stay untouched and the call still
  // succeeds.
  if (loaded == 2) return 0;
  if (loaded != 0) return loaded;

  float guideGain[kDtcwtGainLevels], chromaGains[kDtcwtGainLevels];
  dtcwtGainLookup(detailSize, guideGain);
  dtcwtGainLookup(chromaBreadth, chromaGains);
  forEachOrientation(cbDwt->levels, [&](int level, int orientation) {
    // The gain table has six levels; deeper levels reuse the coarsest column.
    const int column = std::min(level, kDtcwtGainLevels - 1);
    // Thresholds are divided by the level norm here because shrinkOrientation compares
    // unnormalised magnitudes; with n = 2, a threshold of 4 becomes 2 before the gain.
    const float n = dtcwtLevelNorm[level];
    shrinkOrientation(level, orientation, lumaThreshold / n * guideGain[column], cbThreshold / n * chromaGains[column],
                      crThreshold / n * chromaGains[column]);
  });

  GIMG<float>* const outputs[] = {cb, cr};
  // transforms + 2 picks Cb and Cr, so the luma planes are never written.
  return inverseAndStore(transforms + 2, outputs, 2, size);
}

void CDTDWT2dDnCbCrImpl::shrinkOrientation(int level, int orientation, float lumaCut, float cbTau, float crTau) {
  const ComplexBand ref(*refLumaDwt, level, orientation), den(*lumaDwt, level, orientation);
  const ComplexBand cbBand(*cbDwt, level, orientation), crBand(*crDwt, level, orientation);
  const float cap = maxGain[level];
  // The 1e-15 keeps a zero threshold from dividing by zero; with slope 2.5 and tau 0.4, cbS is 1.
  const float cbS = 1.f / (slope * cbTau + 1e-15f), crS = 1.f / (slope * crTau + 1e-15f);
  const int w = ref.re->roiWidth, h = ref.re->roiHeight;
  for (int y = 0; y < h; ++y) {
    const float* aRe = ref.re->roiRow(y);
    const float* aIm = ref.im->roiRow(y);
    const float* bRe = den.re->roiRow(y);
    const float* bIm = den.im->roiRow(y);
    float* cbRe = cbBand.re->roiRow(y);
    float* cbIm = cbBand.im->roiRow(y);
    float* crRe = crBand.re->roiRow(y);
    float* crIm = crBand.im->roiRow(y);
    if (level == 0) {
      // The finest level keeps chroma only where the luma kept its detail.
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        // Share of luma detail that survived: denoised magnitude 3, cut 1 and reference 4 give r =
        // 0.5; the epsilon guards zero reference coefficients.
        const float r = (complexMagnitude(bRe[x], bIm[x]) - lumaCut) / (complexMagnitude(aRe[x], aIm[x]) + 1e-15f);
        // One gain serves both chroma planes here, clamped against the level-0 cap (1.3 by
        // default).
        const float g = clampGain(r, cap);
        cbRe[x] *= g;
        cbIm[x] *= g;
        crRe[x] *= g;
        crIm[x] *= g;
      }
    } else {
#pragma omp simd
      for (int x = 0; x < w; ++x) {
        const float r = (complexMagnitude(bRe[x], bIm[x]) - lumaCut) / (complexMagnitude(aRe[x], aIm[x]) + 1e-15f);
        // Each chroma plane gets its own ramp on its own magnitude, combined with the shared luma
        // ratio r.
        const float gb = rampGain(complexMagnitude(cbRe[x], cbIm[x]), cbTau, cbS, r, cap);
        const float gr = rampGain(complexMagnitude(crRe[x], crIm[x]), crTau, crS, r, cap);
        cbRe[x] *= gb;
        cbIm[x] *= gb;
        crRe[x] *= gr;
        crIm[x] *= gr;
      }
    }
  }
}

}  // namespace qvenh

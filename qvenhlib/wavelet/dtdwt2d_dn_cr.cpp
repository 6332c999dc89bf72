/*
 * Denoises one plane in the dual-tree wavelet domain, guided by a second plane. denoise transforms
 * both, scales each detail coefficient of the plane by a gain from its own normalised magnitude
 * and the guide's, and synthesises only the plane back. alloc must have built both transforms
 * first.
 */
#include "qvenhlib/wavelet/dtdwt2d_dn_cr.h"

#include <algorithm>

#include "qvenhlib/wavelet/dtcwt_jobs.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

int CDTDWT2dDnCRImpl::alloc(int w, int h, int levelCount) {
  std::unique_ptr<CDTDWT2d>* const slots[] = {&planeDwt, &guideDwt};
  return reallocTransforms(slots, 2, &width, &height, &levels, w, h, levelCount);
}

int CDTDWT2dDnCRImpl::denoise(GIMG<float>* plane, GIMG<float>* guide, float guideThreshold, float threshold,
                              float detailSize) {
  if (!planeDwt || !guideDwt) return 4;
  if (!planeHasSize(plane, width, height) || !planeHasSize(guide, width, height)) return 4;
  const ImgSize size{width, height};
  CDTDWT2d* const transforms[] = {planeDwt.get(), guideDwt.get()};
  const GIMG<float>* const planes[] = {plane, guide};
  const int loaded = loadAndForward(transforms, planes, 2, size);
  // 2 means the planes are too small for the padded size; they are left untouched and the call
  // succeeds.
  if (loaded == 2) return 0;
  if (loaded != 0) return loaded;

  float gains[kDtcwtGainLevels];
  dtcwtGainLookup(detailSize, gains);
  forEachOrientation(planeDwt->levels, [&](int level, int orientation) {
    // The gain table has six levels; deeper levels reuse the coarsest column.
    const float gain = gains[std::min(level, kDtcwtGainLevels - 1)];
    shrinkOrientation(level, orientation, guideThreshold * gain, threshold * gain);
  });

  GIMG<float>* const outputs[] = {plane};
  // Only the plane is synthesised back; the guide is never written.
  return inverseAndStore(transforms, outputs, 1, size);
}

void CDTDWT2dDnCRImpl::shrinkOrientation(int level, int orientation, float guideCut, float tau) {
  GIMG<float>* re = planeDwt->band(level, orientation, true);
  GIMG<float>* im = planeDwt->band(level, orientation, false);
  GIMG<float>* gRe = guideDwt->band(level, orientation, true);
  GIMG<float>* gIm = guideDwt->band(level, orientation, false);
  const float n = dtcwtLevelNorm[level];
  // The 1e-8 keeps a zero tau from dividing by zero.
  const float s = 1.f / (slope * tau + 1e-8f);
  const float cap = maxGain[level];
  for (int y = 0; y < re->roiHeight; ++y) {
    float* pRe = re->roiRow(y);
    float* pIm = im->roiRow(y);
    const float* qRe = gRe->roiRow(y);
    const float* qIm = gIm->roiRow(y);
    // Sample by sample in single precision; `omp simd` only spreads independent samples over vector lanes.
#pragma omp simd
    for (int x = 0; x < re->roiWidth; ++x) {
      // The 1e-10 keeps a zero coefficient from making the ratio's denominator zero.
      const float a = complexMagnitude(pRe[x], pIm[x]) * n + 1e-10f;
      // Guide magnitude 5, cut 2 and own magnitude 6 (both normalised) give r = 0.5.
      const float r = (complexMagnitude(qRe[x], qIm[x]) * n - guideCut) / a;
      const float g = rampGain(a, tau, s, r, cap);
      pRe[x] *= g;
      pIm[x] *= g;
    }
  }
}

}  // namespace qvenh

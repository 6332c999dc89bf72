/*
 * Builds the DenoiseRoles record from the export's eleven role arguments, passing every float
 * through finiteOrZero and then clamping the Cb and Cr reductions, so later stages read sanitised
 * values by field.
 */
#include "rkdll/src/denoise/denoise_roles.h"

#include <algorithm>
#include <cmath>

namespace rk {

namespace {

// NaN and both infinities become 0, so a stage threshold such as lumaStrength > 1e-4 reads a
// non-finite value as off.
float finiteOrZero(float v) {
  return std::isfinite(v) ? v : 0.f;
}

}  // namespace

DenoiseRoles denoiseRoles(float lumaStrength, float lumaSmoothing, float detailSize, float sharpening,
                          int chromaMedianRadius, float chromaThreshold, float chromaSmoothing, float cbReduction,
                          float crReduction, float addedGrain, float gainFloor) {
  DenoiseRoles s{.lumaStrength = lumaStrength,
                 .lumaSmoothing = lumaSmoothing,
                 .detailSize = detailSize,
                 .sharpening = sharpening,
                 .chromaMedianRadius = chromaMedianRadius,
                 .chromaThreshold = chromaThreshold,
                 .chromaSmoothing = chromaSmoothing,
                 .cbReduction = cbReduction,
                 .crReduction = crReduction,
                 .addedGrain = addedGrain,
                 .gainFloor = gainFloor};
  // All ten float fields are listed; chromaMedianRadius is an int and needs no finite check.
  for (float* v : {&s.lumaStrength, &s.lumaSmoothing, &s.detailSize, &s.sharpening, &s.chromaThreshold,
                   &s.chromaSmoothing, &s.cbReduction, &s.crReduction, &s.addedGrain, &s.gainFloor})
    *v = finiteOrZero(*v);
  // This runs after the finite pass because std::clamp returns NaN for a NaN input; by now it is
  // 0. For example, 1.7 becomes 1 and -0.2 becomes 0.
  s.cbReduction = std::clamp(s.cbReduction, 0.f, 1.f);
  s.crReduction = std::clamp(s.crReduction, 0.f, 1.f);
  return s;
}

}  // namespace rk

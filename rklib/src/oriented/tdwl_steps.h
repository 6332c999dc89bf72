// Steps shared by the oriented filter-bank routines (single-scale and multi-scale denoisers, edge routines).
//
// Those routines rebuild only the interior of (width - 16) x (height - 16) pixels at (8, 8): their kernels read
// at most 4 pixels around it, so no border extension is needed. Internal to this library.
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// The frame the oriented filters leave alone on every side.
inline constexpr int kFrame = 8;

inline ImgRect interiorOf(int width, int height) {
  return ImgRect{kFrame, kFrame, width - 2 * kFrame, height - 2 * kFrame};
}

// A plane with pixels to rebuild: present and wider and taller than the frame on both sides.
inline bool sizeAccepted(const void* data, int width, int height) {
  return data != nullptr && width > 2 * kFrame && height > 2 * kFrame;
}

// Plane p of a three-plane record as a one-plane record.
template <class T>
PIMG<T> planeOf(const PIMG3<T>& img, int p) {
  return PIMG<T>{img.data[p], img.step, img.width, img.height};
}

// Types 1..4 select a median pre-filter; any other value none.
inline bool medianSelected(int medianType) { return medianType >= 1 && medianType <= 4; }

// Raised to minGain first, then lowered to maxGain, so maxGain wins when the two cross.
inline float clampGain(float g, float minGain, float maxGain) {
  g = g < minGain ? minGain : g;
  return g > maxGain ? maxGain : g;
}

// numerator / (noise x scale), with the product raised to 1e-15: a noise or scale of 0 then lets any response
// above the noise reach the top gain, and a zero response on a flat patch gets the bottom gain instead of
// 0 x infinity.
inline float noiseMultiplier(float numerator, float noise, float scale) {
  const float denom = noise * scale;
  return numerator / (denom > 1e-15f ? denom : 1e-15f);
}

// The set-up of the 16-bit routines: the median pre-filter of `medianType` on the whole image, then the float
// work input: the image itself (direct) or its detail above a gauss9 low-pass of sigmas lowSigma[0]
// horizontally and lowSigma[1] vertically, which `low` keeps. All records have the image's size; `detail` is
// scratch.
void prepareInput(PIMG<short>* img, bool direct, const float lowSigma[2], int medianType, PIMG<short>* low,
                  PIMG<short>* detail, PIMG<float>* input);
void prepareInput(PIMG3<short>* img, bool direct, const float lowSigma[2], int medianType, PIMG3<short>* low,
                  PIMG3<short>* detail, PIMG3<float>* input);

// Writes `result` over the interior of a 16-bit plane: rounded to the nearest sample (saturating) and, when `low`
// is given, plus the low-pass (saturating).
void storeInterior(const PIMG<float>& result, const PIMG<short>* low, PIMG<short>* img);

// Sets every sample of `rect` in a float plane.
void setRect(PIMG<float>* img, ImgRect rect, float value);

}  // namespace rklib

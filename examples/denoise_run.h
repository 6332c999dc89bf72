// The example host's denoise of a whole image: estimate the noise, then denoise with the documented default
// arguments; or a noise profile made from a known noise level when the caller has one.
//
// 16-bit images: the library's full scale for 16-bit samples is 32768, so 16-bit PNG samples (0..65535) are
// halved on the way in and doubled on the way out.
#pragma once

#include <string>

#include "examples/image_io.h"
#include "qvrestore.h"

namespace example {

// Defaults for photographs with moderate noise; each field is the export argument of the same name.
struct DenoiseOptions {
  float lumaStrength = 1.5f;     // strength of the luma block matching (0 switches the denoiser off)
  float lumaSmoothing = 0.0f;    // extra edge-preserving smoothing of the luma
  float detailSize = 0.5f;       // size of the detail to keep; larger is smoother
  float sharpening = 0.0f;       // deconvolution sharpening of the luma
  int chromaMedianRadius = 2;    // chroma median radius (0: none)
  float chromaThreshold = 1.0f;  // how much luma detail guides the chroma
  float chromaSmoothing = 0.0f;  // extra edge-preserving smoothing of the chroma
  float cbReduction = 0.5f;      // 0..1, chroma noise removed from Cb
  float crReduction = 0.5f;      // 0..1, the same for Cr
  float addedGrain = 0.0f;       // film grain added back
  float gainFloor = 0.125f;      // least of a coefficient the block matching keeps
};

// Profile of an image whose samples carry Gaussian noise of `levels` (in 8-bit levels) on each of R, G and B, for
// a mean luma of `meanLuma` (0..1).
NoiseProfile profileForNoise(double levels, double meanLuma);

// The library's estimate of the image's noise (qvDenoiseEstNoise), on the samples as denoiseImage hands them over;
// returns the export's result.
int estimateNoise(const Image& image, NoiseProfile& profile);

// Denoises the image in place with the profile; *cache is kept for the next call (may be null to use none).
// Returns the export's result.
int denoiseImage(Image& image, const NoiseProfile& profile, const DenoiseOptions& options, DenoiseCache** cache,
                 ProgressFn progress, void* userData);

}  // namespace example

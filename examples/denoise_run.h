// The example host's denoise of a whole image: a noise profile (estimated from the image, or made from a known
// noise level), then the denoise with the default arguments below.
//
// The defaults and the host's rules (its noise profile, the chroma median radius) were chosen for the best mean
// PSNR over three photographs with Gaussian noise of 5, 10, 15 and 25 levels, 8- and 16-bit
// (bench/denoise_quality.py; the table and the sweep's findings are in bench/README.md).
//
// 16-bit images: the library's full scale for 16-bit samples is 32768, so 16-bit PNG samples (0..65535) are
// halved on the way in and doubled on the way out.
#pragma once

#include <string>

#include "examples/image_io.h"
#include "qvrestore.h"

namespace example {

// The export's role arguments, each field named after the argument it fills. They suit a profile in the units
// of the library's noise estimate (both profiles this host makes are in them).
struct DenoiseOptions {
  float lumaStrength = 1.1f;     // threshold of the luma block matching, in units of the profile's luma noise
  float lumaSmoothing = 0.5f;    // bilateral grid on the luma after the block matching (its fine range evens out
                                 // what noise is left on flat areas; above 0.6 it flattens detail)
  float detailSize = 0.3f;       // Gaussian width of the frequency weighting; larger keeps more fine detail and noise
  float sharpening = 0.0f;       // deconvolution sharpening of the luma
  int chromaMedianRadius = 0;    // chroma median radius (0: none); the host takes chromaMedianRadiusFor(profile)
  float chromaThreshold = 2.0f;  // how much luma detail guides the chroma
  float chromaSmoothing = 0.0f;  // extra edge-preserving smoothing of the chroma
  float cbReduction = 0.2f;      // 0..1; the chroma threshold shrinks as this grows, so 0.2 removes more than 0.5
  float crReduction = 0.2f;      // the same for Cr
  float addedGrain = 0.0f;       // film grain added back
  float gainFloor = 0.0f;        // least of a coefficient the block matching keeps
};

// Luma deviation, in plane units per plane unit, of independent noise of equal deviation on R, G and B: the norm
// of the colour matrix's luma row (0.21327, 0.41869, 0.081312).
inline constexpr double kLumaNoisePerRgbNoise = 0.47686;
// What the library's estimate reads for white Gaussian noise, as a multiple of its true luma deviation (1.25 to
// 1.27 on flat grey at 64, 128 and 192 with 5 to 25 levels of noise).
inline constexpr double kEstimateReading = 1.25;
// The half-resolution level ([4]) of the host's profiles, as a part of the full-resolution level ([1]); the
// estimate itself writes 0.35, which gives the half-size pass a slightly higher threshold than is best.
inline constexpr double kHalfSizeNoise = 0.25;

// Luma noise ([1], in the estimate's units) above which the host runs the chroma median: about 20 levels of noise
// on R, G and B. Below it the chroma wavelet stage does better alone (by 0.3 dB at 5 levels), above it a 3 x 3
// cross helps a little (0.1 dB at 25 levels on photographs held out of the sweep).
inline constexpr float kChromaMedianNoise = 0.047f;

// The least width and height, in pixels, of an image whose noise the library estimates (qvDenoiseEstNoise refuses
// a smaller one).
inline constexpr int kLeastEstimateSide = 4;

// The host's chroma median radius for a profile: 1 when its luma noise is above kChromaMedianNoise, else 0.
int chromaMedianRadiusFor(const NoiseProfile& profile);

// Profile of an image whose samples carry Gaussian noise of `levels` (in 8-bit levels) on each of R, G and B, for
// a mean luma of `meanLuma` (0..1), in the estimate's units: the luma deviation kLumaNoisePerRgbNoise x levels /
// 255 as the estimate would read it (x kEstimateReading).
NoiseProfile profileForNoise(double levels, double meanLuma);

// The library's estimate of the image's noise (qvDenoiseEstNoise), on the samples as denoiseImage hands them over;
// returns the export's result.
int estimateNoise(const Image& image, NoiseProfile& profile);

// The host's profile of an image of unknown noise: the library's estimate with two corrections. The estimate
// counts the photograph's own fine texture as noise too; white noise halves in 2 x 2 means while such texture
// stays about the same, so with e1 the estimate of the image and e2 that of its 2 x 2 means (over the window the
// estimate reads) e1^2 ~ n^2 + t^2 and e2^2 ~ n^2 / 4 + t^2, and the luma noise is taken as
// n = sqrt((e1^2 - e2^2) / 0.75), kept within [e1 / 2, e1]. The half-resolution level is kHalfSizeNoise x n.
// Returns the export's result for the first estimate (the plain estimate stands when the second one fails).
int estimateImageNoise(const Image& image, NoiseProfile& profile);

// Denoises the image in place with the profile; *cache is kept for the next call (may be null to use none).
// Returns the export's result.
int denoiseImage(Image& image, const NoiseProfile& profile, const DenoiseOptions& options, DenoiseCache** cache,
                 ProgressFn progress, void* userData);

}  // namespace example

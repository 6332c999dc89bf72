// Multi-scale oriented denoisers, in place, on the quadrature banks of oriented_kernels.h, and the low/high-pass
// splits they cut their bands with.
//
// The image is split into a coarse Gaussian low-pass L and the detail D above it. For every orientation the even
// and odd responses of D are cut into nScales frequency bands by further Gaussian splits of shrinking sigma; each
// band gets its own gain map from its local magnitude |even| + |odd| above that band's noise level, held between
// minGain and that band's maxGain (raised to minGain first, then lowered to maxGain), and the gain-weighted even
// band is added onto L, which becomes the result:
//   out = L + sum over orientations k and bands b of gain(k, b) x (band b of even_k).
// A coring denoiser, and with maxGains above 1 a sharpener, whose strength is set per band (and per plane).
//
// nScales 2, 3 or 4 bands with the sigmas (coarse split first) 4.0, 1.5 / 5.0, 2.2, 1.0 / 6.0, 3.0, 1.5, 0.75;
// any other value is taken as 4 and then four entries of every parameter array are read. Band 0 is the
// coarsest. Parameter arrays are band-major: noise[b] (noise[3 b + plane] for three planes), likewise scale,
// and maxGain[b]. The gain of a band of a one-plane image is (magnitude - noise[b]) / max(noise[b] x scale[b],
// 1e-15); three planes share one gain per band, the mean of the planes' gains (noise and scale of 0 are fine).
// orientations: 4 or 8. medianType (16-bit members) 1..4 median-filters the whole image first (1 cross 3x3,
// 2 square 3x3, 3 5x5, 4 7x7).
//
// Gains and responses are computed over the interior of (width - 16) x (height - 16) pixels at (8, 8); the whole
// image is written: outside the interior it becomes L. Results: 1 when processed, 0 when rejected with the
// image untouched (width or height below 25, another orientation count). Work images that cannot be had throw
// MemoryException and leave the image untouched (but for the median pre-filter of the 16-bit members).
#pragma once

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Three float planes; the planes run in parallel.
int tdwldn4scale_32fRGB_P3IR(PIMG3<float>* img, const float noise[], const float scale[], const float maxGain[],
                             float minGain, int orientations, int nScales);
// Three 16-bit planes, in the calling thread; the result is rounded (saturating).
int tdwldn4scale_16sRGB_P3IR(PIMG3<short>* img, int medianType, const float noise[], const float scale[],
                             const float maxGain[], float minGain, int orientations, int nScales);
// One plane, in the calling thread. Every low-pass is taken from values rounded to 16-bit integers
// (gaussVarLen_32f), also for the float member.
int tdwldn4scale_32f_C1IR(PIMG<float>* img, const float noise[], const float scale[], const float maxGain[],
                          float minGain, int orientations, int nScales);
int tdwldn4scale_16s_C1IR(PIMG<short>* img, int medianType, const float noise[], const float scale[],
                          const float maxGain[], float minGain, int orientations, int nScales);

// Splits: low = Gaussian of src (low first takes src's values, so the edge columns the Gaussian does not reach
// hold src there), then src -= low over the whole plane, leaving the high-pass in src. low must have src's size
// (lpfHpfSplit_C1 gives it that size). 1, or 0 with nothing done for null or smaller records.
// guassFilter (float taps from 3 sigma), the planes in parallel.
int guassLPFHPF(PIMG3<float>* src, PIMG3<float>* low, float sigma);
// gaussVarLen_P3 with the caller's work plane, in the calling thread.
int lpfHpfSplit_P3(PIMG3<float>* src, PIMG3<float>* low, float sigma, PIMG<float>* work);
// gaussVarLen_32f with sigma in both directions: low comes back rounded to integers.
int lpfHpfSplit_C1(PIMG<float>* src, PIMG<float>* low, float sigma);

}  // namespace rklib

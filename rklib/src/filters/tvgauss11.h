// Separable Gaussian and mask median filters on plain image records.
//
// Gaussians run a vertical pass (sigmaY) from the image into a work image and a horizontal pass (sigmaX) from
// the work image into the result. A pass runs only when its sigma exceeds 0.4 and is otherwise a plain copy.
// Each pass writes only the samples whose whole kernel lies inside the image; the work rows the vertical pass
// cannot write are copied from the source first, so the result never depends on what a work image held.
// A caller's work image smaller than the image is reallocated to the image's size (MemoryException on
// failure); a larger one is used as it is.
//
// The members are serial and keep no state, except guassFilter, which runs its three planes in parallel.
#pragma once

#include <array>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// 9 taps, integer arithmetic. 0 when both sigmas are at most 0.4 (nothing touched), else 1.
int gauss9_8u(PIMG<unsigned char>* img, float sigmaX, float sigmaY, PIMG<unsigned char>* work);
int gauss9_16s(PIMG<short>* img, float sigmaX, float sigmaY, PIMG<short>* work);
int gauss9Alloc_16s(PIMG<short>* img, float sigmaX, float sigmaY);
// Per-plane sigmas. gauss9_8uP3 always goes on and returns 1; the 16-bit members return 0 when all six
// sigmas are at most 0.4.
int gauss9_8uP3(PIMG3<unsigned char>* img, const float sigmaX[3], const float sigmaY[3], PIMG<unsigned char>* work);
int gauss9_16sP3(PIMG3<short>* img, const float sigmaX[3], const float sigmaY[3], PIMG<short>* work);
int gauss9Alloc_16sP3(PIMG3<short>* img, const float sigmaX[3], const float sigmaY[3]);

// Normalised float kernel of 5 to 17 taps from 3 sigma on three planes; the destination's side columns the
// horizontal pass does not reach keep their values. src may equal dst. 0 for sigma <= 0.4 or a destination
// smaller than the source (nothing done), else 1.
int guassFilter(const PIMG3<float>* src, PIMG3<float>* dst, float sigma);
int gaussVarLen_P3(const PIMG3<float>* src, PIMG3<float>* dst, float sigma, PIMG<float>* work);

// Rounds the plane to 16-bit integers (saturating), filters in 16-bit arithmetic and converts back: every
// sample comes back an integer. 0 when both sigmas are at most 0.4, else the larger anchor of the passes run.
int gaussVarLen_32f(PIMG<float>* img, float sigmaX, float sigmaY);

// Row i holds the 7-tap Gaussian of sigma 0.5 + 0.1 i, normalised and rounded to four decimals.
extern const std::array<std::array<float, 7>, 20> gaussKernels7;
// The row whose sigma lies 0.04 to 0.14 below the requested one, clamped to the table.
const float* gaussKernel7For(float sigma);
// 7 taps from the table for each pass; always 1.
int gauss7_32f(PIMG<float>* img, float sigmaX, float sigmaY);
// The two passes of gauss7_32f with the caller's table rows and work image (at least src's size), from src into
// dst (src may equal dst): a null row makes its pass a copy. With a horizontal row, dst's left and right 3
// columns are not written.
void gauss7Passes_32f(const PIMG<float>* src, PIMG<float>* work, PIMG<float>* dst, const float* rowY,
                      const float* rowX);

// 17-tap Gaussian of type 1..5 (sigma 1, 2.5, 4, 2, 5) over the interior 8 samples in from every edge of
// dst. Returns the horizontal pass's status (0 on success, negative for images not larger than 16 or a work
// image or destination smaller than the source), or the vertical pass's when that one fails (the horizontal pass
// then does not run); for any other type, type - 1 with nothing done.
int gauss17_32f(const PIMG<float>* src, PIMG<float>* dst, int type, PIMG<float>* work);

// Medians by mask type: 1 the 3x3 cross, 2, 3 and 4 the 3x3, 5x5 and 7x7 squares, each centred and written
// only where it fits (a frame of 1, 1, 2 or 3 samples keeps its values); any other type filters nothing. The
// image is first copied into the work image, which takes its size, and the median is read from there. 1.
int medianByType_8u(PIMG<unsigned char>* img, int type, PIMG<unsigned char>* work);
int medianByType_16s(PIMG<short>* img, int type, PIMG<short>* work);
int medianByTypeAlloc_16s(PIMG<short>* img, int type);
int medianByType_16sP3(PIMG3<short>* img, int type);
// A 3-tap vertical median into the work image, then a 3-tap horizontal median back: a cheap separable stand-in
// for the 3x3 median, in general different from it. The one-sample frame keeps its values. 1.
int median3VH_8u(PIMG<unsigned char>* img, PIMG<unsigned char>* work);

}  // namespace rklib

// Sharpening of one float plane by Lucy-Richardson deconvolution with a normalised Gaussian kernel. Over a
// border that grows with sigma the result is the unsharpened source.
//
// Use: configure, apply (which consumes the kernel), release; a second apply needs a new configure.
#pragma once

#include <memory>

#include "prim/deconv/deconv.h"
#include "foundation/img.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

class CGaussDeconvFilter {
 public:
  CGaussDeconvFilter() = default;
  CGaussDeconvFilter(const CGaussDeconvFilter&) = delete;
  CGaussDeconvFilter& operator=(const CGaussDeconvFilter&) = delete;
  ~CGaussDeconvFilter() = default;

  // 4 when sigma is not above 0.01 (nothing changed); else stores sigma, makes the kernel (throws 108 when it
  // cannot be allocated), sets the iterations (sigma's default when below 1) and the threshold (kept when
  // negative); 0.
  int configure(float sigma, int iterations, float threshold);
  // The kernel alone; returns kernelSize.
  int makeKernel(float sigma);
  // Sets iterations to sigma's default and returns it.
  int defaultIterations(float sigma);
  // Deconvolves src's region into dst's region and puts src's border back; frees the kernel. 0; 4 when no
  // kernel is held; 2 when dst's region is smaller than src's (dst untouched in both cases). Throws 108 when
  // the deconvolution's work memory cannot be had.
  int apply(GIMG<float>* src, GIMG<float>* dst);
  // Frees whatever is held; 0.
  int release();

  // Band of sigma: kernel size, default iterations and border width.
  static int kernelSizeFor(float sigma);
  static int defaultIterationsFor(float sigma);
  static int borderWidthFor(float sigma);

  struct KernelFree {
    void operator()(float* p) const noexcept;
  };

  std::unique_ptr<float[], KernelFree> kernel;  // kernelSize x kernelSize, row by row, sums to 1
  prim::DeconvLRStatePtr deconvState;
  int kernelSize = 0;
  int iterations = 20;
  float threshold = 1e-4f;
  float sigma = 0.f;

 private:
  // The normalised one-dimensional weights whose outer product is the kernel (the kernel is separable).
  std::unique_ptr<float[], KernelFree> weights_;
};

}  // namespace qvenh

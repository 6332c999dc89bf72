/*
 * Sharpens a float region by Lucy-Richardson deconvolution. configure stores sigma and builds, by
 * sigma band, a normalised Gaussian kernel and its one-dimensional weights. apply passes those
 * weights as both row and column kernel to the deconvolution, copies the source's border stripes
 * back over the result, and then frees everything through release. The kernel, weights and
 * deconvolution state are members shared by these calls, so every apply needs a configure before
 * it.
 */
#include "qvenhlib/filters/gauss_deconv.h"

#include <algorithm>
#include <cmath>

#include "prim/copy/copy.h"
#include "prim/core/alloc.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

std::unique_ptr<float[], CGaussDeconvFilter::KernelFree> allocKernel(int count) {
  std::unique_ptr<float[], CGaussDeconvFilter::KernelFree> p(
      static_cast<float*>(prim::alignedAlloc(static_cast<std::size_t>(count) * sizeof(float))));
  // A null allocation throws kErrVectorAlloc, so callers never get an empty pointer back.
  if (!p) throw static_cast<int>(kErrVectorAlloc);
  return p;
}

// Copies the top, bottom, left and right stripes of src's region into the same places of dst's region, in
// that order; a stripe wider than the region is cut to the region.
void copyBorder(const GIMG<float>& src, GIMG<float>& dst, int top, int bottom, int left, int right) {
  const int w = src.roiWidth, h = src.roiHeight;
  // Clamping keeps each stripe inside the region: with a region 6 rows high and top 8, top becomes
  // 6 and the whole region is copied.
  top = std::min(top, h);
  bottom = std::min(bottom, h);
  left = std::min(left, w);
  right = std::min(right, w);
  const auto* s = src.roi;
  const std::ptrdiff_t ss = src.step, ds = dst.step;
  if (top > 0) checkStatus(prim::copy(s, ss, dst.roi, ds, prim::Size{w, top}), kErrImageAlloc);
  if (bottom > 0)
    checkStatus(prim::copy(prim::rowAt(s, ss, h - bottom), ss, prim::rowAt(dst.roi, ds, h - bottom), ds, {w, bottom}),
                kErrImageAlloc);
  if (left > 0) checkStatus(prim::copy(s, ss, dst.roi, ds, prim::Size{left, h}), kErrImageAlloc);
  if (right > 0)
    checkStatus(prim::copy(s + (w - right), ss, dst.roi + (w - right), ds, prim::Size{right, h}), kErrImageAlloc);
}

}  // namespace

void CGaussDeconvFilter::KernelFree::operator()(float* p) const noexcept {
  prim::alignedFree(p);
}

// The bands compare the float sigma widened to double with double bounds; the border's first bound is the
// float 0.65 widened.
int CGaussDeconvFilter::kernelSizeFor(float sigma) {
  const double s = sigma;
  return s < 0.6 ? 3 : s < 0.9 ? 5 : s < 1.4 ? 7 : 9;
}

int CGaussDeconvFilter::defaultIterationsFor(float sigma) {
  const double s = sigma;
  return s < 0.6 ? 5 : s < 0.9 ? 10 : s < 1.4 ? 15 : 20;
}

int CGaussDeconvFilter::borderWidthFor(float sigma) {
  const double s = sigma;
  // Example: sigma 0.65f widens to exactly the first bound, so it is not below it and gets 5;
  // sigma 1.2 gets 6.
  return s < static_cast<double>(0.65f) ? 4 : s < 1.0 ? 5 : s < 1.5 ? 6 : 8;
}

int CGaussDeconvFilter::makeKernel(float s) {
  const int k = kernelSizeFor(s);
  // g holds k samples centred on h, at most 9 because kernelSizeFor never exceeds 9. For sigma
  // 0.5, k is 3, h is 1, and g is exp(-2), 1, exp(-2).
  const int h = (k - 1) / 2;
  float g[9];
  const float twoSigmaSq = 2.f * s * s;
  for (int i = 0; i < k; ++i) {
    const float d = static_cast<float>(i - h);
    g[i] = std::exp(-(d * d) / twoSigmaSq);
  }
  auto full = allocKernel(k * k);
  auto oneD = allocKernel(k);
  float sum = 0.f;
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      full[j * k + i] = g[i] * g[j];
      sum += full[j * k + i];
    }
  // The outer product sums to the square of g's sum, so after this division full equals the outer
  // product of oneD up to rounding.
  for (int i = 0; i < k * k; ++i) full[i] /= sum;
  float sum1 = 0.f;
  for (int i = 0; i < k; ++i) sum1 += g[i];
  for (int i = 0; i < k; ++i) oneD[i] = g[i] / sum1;
  // Both allocations succeed before any member changes, so a throw leaves the previous kernel,
  // weights and size in place.
  kernel = std::move(full);
  weights_ = std::move(oneD);
  kernelSize = k;
  return k;
}

int CGaussDeconvFilter::defaultIterations(float s) {
  iterations = defaultIterationsFor(s);
  return iterations;
}

int CGaussDeconvFilter::configure(float s, int count, float level) {
  // The negated comparison also rejects NaN, and nothing is stored on this path.
  if (!(static_cast<double>(s) > 0.01)) return 4;
  sigma = s;
  makeKernel(s);
  if (count < 1)
    defaultIterations(s);
  else
    iterations = count;
  if (level >= 0.f) threshold = level;
  return 0;
}

int CGaussDeconvFilter::apply(GIMG<float>* src, GIMG<float>* dst) {
  if (!kernel || !weights_) return 4;
  if (src == nullptr || dst == nullptr || src->roi == nullptr || dst->roi == nullptr) return 2;
  const int w = src->roiWidth, h = src->roiHeight;
  if (w <= 0 || h <= 0 || dst->roiWidth < w || dst->roiHeight < h) return 2;
  const int k = kernelSize;
  // The work size is the region grown by k - 1 in each direction; for example, 100 x 80 with k 7
  // gives 106 x 86.
  const prim::Status made =
      prim::deconvLRInit(weights_.get(), weights_.get(), k, prim::Size{w + k - 1, h + k - 1}, threshold, &deconvState);
  if (made == prim::kMemErr) throw static_cast<int>(kErrVectorAlloc);
  checkStatus(prim::deconvLR(src->roi, src->step, dst->roi, dst->step, prim::Size{w, h}, iterations, deconvState.get()),
              kErrImageAlloc);
  const int b = borderWidthFor(sigma);
  copyBorder(*src, *dst, b, b, b, b);
  // Freeing the kernel here is why a later apply returns 4 until configure runs again.
  release();
  return 0;
}

int CGaussDeconvFilter::release() {
  deconvState.reset();
  kernel.reset();
  weights_.reset();
  kernelSize = 0;
  return 0;
}

}  // namespace qvenh

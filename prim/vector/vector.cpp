/*
 * Applies real and complex element-wise arithmetic, magnitudes and a sum to contiguous float
 * vectors. Each function first runs one shared check for null pointers and a positive length, then
 * makes a single pass over the elements.
 */
#include "prim/vector/vector.h"

namespace prim {
namespace {

Status checkVector(const void* a, const void* b, int len) {
  if (a == nullptr || b == nullptr) return kNullPtr;
  return len <= 0 ? kSizeErr : kOk;
}

}  // namespace

Status mulComplex(const float* src, float* srcDst, int len) {
  const Status s = checkVector(src, srcDst, len);
  if (s != kOk) return s;
#pragma omp simd
  for (int k = 0; k < len; ++k) {
    // Both inputs are read into locals before either output is written, because each output needs
    // all four values; (1 + 2i)(3 + 4i) gives -5 + 10i.
    const float ar = src[2 * k], ai = src[2 * k + 1];
    const float br = srcDst[2 * k], bi = srcDst[2 * k + 1];
    srcDst[2 * k] = ar * br - ai * bi;
    srcDst[2 * k + 1] = ar * bi + ai * br;
  }
  return kOk;
}

Status magnitude(const float* src, float* dst, int len) {
  const Status s = checkVector(src, dst, len);
  if (s != kOk) return s;
#pragma omp simd
  for (int k = 0; k < len; ++k) {
    const float re = src[2 * k], im = src[2 * k + 1];
    dst[k] = __builtin_sqrtf(re * re + im * im);
  }
  return kOk;
}

Status mulComplexByReal(const float* gain, float* srcDst, int len) {
  const Status s = checkVector(gain, srcDst, len);
  if (s != kOk) return s;
#pragma omp simd
  for (int k = 0; k < len; ++k) {
    srcDst[2 * k] *= gain[k];
    srcDst[2 * k + 1] *= gain[k];
  }
  return kOk;
}

Status mul(const float* src, float* srcDst, int len) {
  const Status s = checkVector(src, srcDst, len);
  if (s != kOk) return s;
#pragma omp simd
  for (int k = 0; k < len; ++k) srcDst[k] *= src[k];
  return kOk;
}

Status mulC(float value, float* srcDst, int len) {
  // The vector is passed as both pointers because only one array is involved.
  const Status s = checkVector(srcDst, srcDst, len);
  if (s != kOk) return s;
#pragma omp simd
  for (int k = 0; k < len; ++k) srcDst[k] *= value;
  return kOk;
}

Status sum(const float* src, int len, double* result) {
  const Status s = checkVector(src, result, len);
  if (s != kOk) return s;
  double acc = 0.0;
  // Left without a simd reduction, so the additions stay in index order.
  for (int k = 0; k < len; ++k) acc += src[k];
  *result = acc;
  return kOk;
}

}  // namespace prim

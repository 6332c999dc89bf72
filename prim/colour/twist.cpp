/*
 * Applies a 3 x 4 affine matrix in place to each pixel of three float planes, after checking the
 * arguments and each plane against its step. The shared-step overload only expands its step into
 * an array and calls the other.
 */
#include "prim/colour/twist.h"

namespace prim {

Status colorTwistP3(float* const planes[3], const std::ptrdiff_t steps[3], Size size, const float m[3][4]) {
  if (planes == nullptr || steps == nullptr || m == nullptr) return kNullPtr;
  for (int c = 0; c < 3; ++c) {
    const Status s = checkRegion(planes[c], steps[c], size, sizeof(float));
    if (s != kOk) return s;
  }
  // Matrix entries in locals: the compiler cannot otherwise tell that the stores leave them unchanged.
  const float m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m03 = m[0][3];
  const float m10 = m[1][0], m11 = m[1][1], m12 = m[1][2], m13 = m[1][3];
  const float m20 = m[2][0], m21 = m[2][1], m22 = m[2][2], m23 = m[2][3];
  for (int y = 0; y < size.height; ++y) {
    // The restrict qualifiers promise the compiler that the three rows do not overlap, so the
    // three planes must be distinct memory.
    float* __restrict a = rowAt(planes[0], steps[0], y);
    float* __restrict b = rowAt(planes[1], steps[1], y);
    float* __restrict c = rowAt(planes[2], steps[2], y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) {
      // All three inputs are loaded before any store, because each output overwrites one of them.
      const float x0 = a[x];
      const float x1 = b[x];
      const float x2 = c[x];
      a[x] = m00 * x0 + m01 * x1 + m02 * x2 + m03;
      b[x] = m10 * x0 + m11 * x1 + m12 * x2 + m13;
      c[x] = m20 * x0 + m21 * x1 + m22 * x2 + m23;
    }
  }
  return kOk;
}

Status colorTwistP3(float* const planes[3], std::ptrdiff_t step, Size size, const float m[3][4]) {
  const std::ptrdiff_t steps[3] = {step, step, step};
  return colorTwistP3(planes, steps, size, m);
}

}  // namespace prim

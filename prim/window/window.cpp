/*
 * Applies a generalised Blackman window and a constant subtraction to float vectors in place.
 */
#include "prim/window/window.h"

#include <cmath>

namespace prim {

Status winBlackman(float* v, int n, float alpha) {
  if (v == nullptr) return kNullPtr;
  if (n < 3) return kSizeErr;
  const double a0 = (static_cast<double>(alpha) + 1.0) * 0.5;
  const double a2 = static_cast<double>(alpha) * 0.5;
  const double pi = 3.14159265358979323846;
  // Each weight is computed once and applied at i and at n-1-i; for odd n, e.g. n = 5, i = 2 is
  // the middle sample and is multiplied only once.
  for (int i = 0; i <= (n - 1) / 2; ++i) {
    const double t = 2.0 * pi * i / (n - 1);
    const auto w = static_cast<float>(a0 - 0.5 * std::cos(t) - a2 * std::cos(2.0 * t));
    v[i] *= w;
    if (n - 1 - i != i) v[n - 1 - i] *= w;
  }
  return kOk;
}

Status subC(float* v, int n, float value) {
  if (v == nullptr) return kNullPtr;
  if (n <= 0) return kSizeErr;
  for (int i = 0; i < n; ++i) v[i] -= value;
  return kOk;
}

}  // namespace prim

#include "prim/colour/twist.h"

namespace prim {

Status colorTwistP3(float* const planes[3], std::ptrdiff_t step, Size size, const float m[3][4]) {
  if (planes == nullptr || m == nullptr) return kNullPtr;
  for (int c = 0; c < 3; ++c) {
    const Status s = checkRegion(planes[c], step, size, sizeof(float));
    if (s != kOk) return s;
  }
  for (int y = 0; y < size.height; ++y) {
    float* a = rowAt(planes[0], step, y);
    float* b = rowAt(planes[1], step, y);
    float* c = rowAt(planes[2], step, y);
    for (int x = 0; x < size.width; ++x) {
      const float x0 = a[x];
      const float x1 = b[x];
      const float x2 = c[x];
      a[x] = m[0][0] * x0 + m[0][1] * x1 + m[0][2] * x2 + m[0][3];
      b[x] = m[1][0] * x0 + m[1][1] * x1 + m[1][2] * x2 + m[1][3];
      c[x] = m[2][0] * x0 + m[2][1] * x1 + m[2][2] * x2 + m[2][3];
    }
  }
  return kOk;
}

}  // namespace prim

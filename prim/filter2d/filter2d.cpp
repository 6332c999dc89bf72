#include "prim/filter2d/filter2d.h"

namespace prim {

Status filterGauss3x3(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size) {
  const Status s = checkRegions(src, srcStep, sizeof(float), dst, dstStep, sizeof(float), size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const float* a = rowAt(src, srcStep, y - 1);
    const float* b = rowAt(src, srcStep, y);
    const float* c = rowAt(src, srcStep, y + 1);
    float* d = rowAt(dst, dstStep, y);
#pragma omp simd
    for (int x = 0; x < size.width; ++x) {
      const float corners = (a[x - 1] + a[x + 1]) + (c[x - 1] + c[x + 1]);
      const float edges = (a[x] + c[x]) + (b[x - 1] + b[x + 1]);
      // 4v + 4v + 8v on a constant: every partial sum exact, so a constant stays exactly constant.
      d[x] = ((corners + 4.f * b[x]) + 2.f * edges) * 0.0625f;
    }
  }
  return kOk;
}

}  // namespace prim

#include "prim/filter2d/filter2d.h"

#include "prim/core/rows.h"

namespace prim {

Status filterGauss3x3(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size size) {
  return map3x3(src, srcStep, dst, dstStep, size, [](const float* a, const float* b, const float* c, int x) {
    const float corners = (a[x - 1] + a[x + 1]) + (c[x - 1] + c[x + 1]);
    const float edges = (a[x] + c[x]) + (b[x - 1] + b[x + 1]);
    // 4v + 4v + 8v on a constant: every partial sum exact, so a constant stays exactly constant.
    return ((corners + 4.f * b[x]) + 2.f * edges) * 0.0625f;
  });
}

}  // namespace prim

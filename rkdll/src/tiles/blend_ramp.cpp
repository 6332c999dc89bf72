/*
 * Builds overlap weights from a Blackman window shifted so its first value is 0. The window is
 * summed cumulatively, with negatives counted as 0, then divided by its last sum so the ramp ends
 * at 1.
 */
#include "rkdll/src/tiles/blend_ramp.h"

#include "prim/window/window.h"
#include "foundation/errors.h"

namespace rk {

std::vector<float> blendRamp(int n) {
  switch (n) {
    case 0: return {1.0f};
    case 1: return {0.5f};
    case 2: return {0.33333f, 0.66667f};
    case 3: return {0.25f, 0.5f, 0.75f};
    default: break;
  }
  std::vector<float> w(static_cast<std::size_t>(n), 1.0f);
  checkStatus(prim::winBlackman(w.data(), n, -0.05f), kErrVectorAlloc);
  checkStatus(prim::subC(w.data(), n, w[0]), kErrVectorAlloc);
  float sum = 0.0f;
  for (float& v : w) {
    sum += v < 0.0f ? 0.0f : v;
    v = sum;
  }
  const float last = w.back();
  for (float& v : w) v /= last;
  return w;
}

}  // namespace rk

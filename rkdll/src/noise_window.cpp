/*
 * Picks one axis of the noise window: for example, 3000 samples give start 476 and length 2048.
 */
#include "rkdll/src/noise_window.h"

namespace {
constexpr int kMaxWindow = 2048;
}

NoiseWindowAxis noiseWindowAxis(int n) {
  if (n < kMaxWindow) return {0, n > 0 ? n / 4 * 4 : 0};
  return {(n - kMaxWindow) / 4 * 2, kMaxWindow};
}

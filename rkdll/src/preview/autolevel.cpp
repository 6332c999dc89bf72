/*
 * Measures 8-bit images with the prim mean routines and stretches them in place with integer k / 8
 * multiplies. levelImage scales all three interleaved channels by one factor. autoLevelPlane and
 * autoLevelChroma first subtract an offset chosen so that samples near 128 stay near 128, then
 * scale about that point. Each prim status is passed to checkStatus with kErrImageAlloc.
 */
#include "rkdll/src/preview/autolevel.h"

#include <algorithm>
#include <cstdint>

#include "prim/arith/arith.h"
#include "prim/core/saturate.h"
#include "prim/stats/mean.h"
#include "foundation/errors.h"

namespace rk {

namespace {

constexpr int kScaleBits = 3;  // k is in eighths
constexpr double kPlaneMinGain = 1.12;

// k from a gain already known to be above 1: clamped in double first, so any gain (inf included) is safe.
int eighths(double gain, double limit) {
  // Truncation gives whole eighths: a gain of 1.5 gives k = 12, and a gain of 40 with limit 120
  // gives 120.
  return prim::truncate<int>(std::min(8.0 * gain, limit));
}

void stretchAbout128(std::uint8_t* plane, int step, prim::Size size, double gain) {
  const int k = eighths(gain, 120.0);
  // k is at least 8 here because gain > 1.12, so 1024 / k is never a division by zero. For
  // example, k = 16 gives offset 64, and 128 becomes (128 - 64) x 16 / 8 = 128.
  const int offset = 128 - 1024 / k;
  checkStatus(prim::addC<std::uint8_t>(plane, step, -offset, plane, step, size, 1, 0), kErrImageAlloc);
  checkStatus(prim::mulC<std::uint8_t>(plane, step, k, plane, step, size, 1, kScaleBits), kErrImageAlloc);
}

}  // namespace

void levelImage(unsigned char* pixels, int step, int width, int height, double target) {
  const prim::Size size{width, height};
  double m[3] = {0, 0, 0};
  checkStatus(prim::mean<std::uint8_t>(pixels, step, size, 3, m), kErrImageAlloc);
  // The small term keeps a black image from dividing by zero; its huge gain is then clamped to 250
  // by eighths. Target 100 with a brightest mean of 80 gives gain 1.25 and k = 10.
  const double gain = target / (std::max({m[0], m[1], m[2]}) + 0.0001);
  if (!(gain > 1.0)) return;
  checkStatus(prim::mulC<std::uint8_t>(pixels, step, eighths(gain, 250.0), pixels, step, size, 3, kScaleBits),
              kErrImageAlloc);
}

int autoLevelPlane(unsigned char* plane, int step, int width, int height, int target) {
  if (target <= 0) return 0;
  const prim::Size size{width, height};
  double up = 0, down = 0;
  checkStatus(prim::meanAboveBelow(plane, step, size, 128, &up, &down), kErrImageAlloc);
  // Example: target 60, with 20 above and 9 below, gives gain 60 / 21 = 2.86, k = 22 and offset
  // 128 - 46 = 82.
  const double gain = target / (std::max(up, down) + 1.0);
  if (gain > kPlaneMinGain) stretchAbout128(plane, step, size, gain);
  return 1;
}

int autoLevelChroma(unsigned char* cb, unsigned char* cr, int step, int width, int height, int target) {
  if (target <= 0) return 0;
  const prim::Size size{width, height};
  double a = 0, b = 0, below = 0;
  checkStatus(prim::meanAboveBelow(cb, step, size, 128, &a, &below), kErrImageAlloc);
  checkStatus(prim::meanAboveBelow(cr, step, size, 128, &b, &below), kErrImageAlloc);
  const double gain = target / (std::max(a, b) + 1.0);
  if (gain > kPlaneMinGain) {
    stretchAbout128(cb, step, size, gain);
    stretchAbout128(cr, step, size, gain);
  }
  return 1;
}

}  // namespace rk

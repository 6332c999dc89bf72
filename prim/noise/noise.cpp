#include "prim/noise/noise.h"

#include <cmath>

namespace prim {
namespace {

// A 32-bit integer mixer (two xor-shift-multiply rounds) over a Weyl sequence: good equidistribution from a
// 32-bit state with nothing but integer operations.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace

Status addRandGauss(float* data, std::ptrdiff_t step, Size size, float mean, float stdDev, std::uint32_t* seed) {
  if (seed == nullptr) return kNullPtr;
  const Status s = checkRegion(data, step, size, sizeof(float));
  if (s != kOk) return s;
  if (!std::isfinite(mean) || !std::isfinite(stdDev)) return kBadArg;
  std::uint32_t state = *seed;
  // A uniform on 0 .. 2^24 - 1 has mean (2^24 - 1) / 2, so twelve of them sum to 6 (2^24 - 1) on average.
  constexpr std::int64_t kCentre = 6 * ((std::int64_t{1} << 24) - 1);
  const float unit = 1.0f / 16777216.0f;
  for (int y = 0; y < size.height; ++y) {
    float* row = rowAt(data, step, y);
    for (int x = 0; x < size.width; ++x) {
      std::int64_t sum = 0;
      for (int k = 0; k < 12; ++k) {
        state += 0x9e3779b9U;
        sum += mix(state) >> 8;
      }
      const auto g = static_cast<float>(sum - kCentre) * unit;
      row[x] = row[x] + (mean + stdDev * g);
    }
  }
  *seed = state;
  return kOk;
}

}  // namespace prim

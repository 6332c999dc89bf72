#include "prim/noise/noise.h"

#include <atomic>
#include <cmath>

#include "prim/core/saturate.h"

namespace prim {
namespace {

constexpr std::uint32_t kGolden = 0x9e3779b9U;
// A uniform on 0 .. 2^24 - 1 has mean (2^24 - 1) / 2, so twelve of them sum to 6 (2^24 - 1) on average.
constexpr std::int64_t kCentre = 6 * ((std::int64_t{1} << 24) - 1);
constexpr float kUnit = 1.0f / 16777216.0f;

std::atomic<bool> gScalarNoise{false};

// A 32-bit integer mixer (two xor-shift-multiply rounds) over a Weyl sequence: good equidistribution from a
// 32-bit state with nothing but integer operations.
inline std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The Gaussian value that follows the counter `state`; state advances by the twelve uniforms.
inline float nextGauss(std::uint32_t& state) {
  std::int64_t sum = 0;
  for (int k = 0; k < 12; ++k) {
    state += kGolden;
    sum += mix(state) >> 8;
  }
  return static_cast<float>(sum - kCentre) * kUnit;
}

// Values n0 .. n0 + len - 1 of the sequence of seed, each computed from its own counter so that the loop
// vectorises. The twelve 24-bit uniforms sum below 2^28, so 32-bit sums are exact.
void gaussRun(std::uint32_t seed, std::uint64_t n0, int len, float* out) {
  const std::uint32_t base = seed + static_cast<std::uint32_t>(n0 * 12U + 1U) * kGolden;
#pragma omp simd
  for (int i = 0; i < len; ++i) {
    std::uint32_t state = base + static_cast<std::uint32_t>(i) * (12U * kGolden);
    std::int32_t sum = 0;
    for (int k = 0; k < 12; ++k) {
      sum += static_cast<std::int32_t>(mix(state) >> 8);
      state += kGolden;
    }
    out[i] = static_cast<float>(sum - static_cast<std::int32_t>(kCentre)) * kUnit;
  }
}

}  // namespace

Status addRandGauss(float* data, std::ptrdiff_t step, Size size, float mean, float stdDev, std::uint32_t* seed) {
  if (seed == nullptr) return kNullPtr;
  const Status s = checkRegion(data, step, size, sizeof(float));
  if (s != kOk) return s;
  if (!std::isfinite(mean) || !std::isfinite(stdDev)) return kBadArg;
  std::uint32_t state = *seed;
  for (int y = 0; y < size.height; ++y) {
    float* row = rowAt(data, step, y);
    for (int x = 0; x < size.width; ++x) {
      const float g = nextGauss(state);
      row[x] = row[x] + (mean + stdDev * g);
    }
  }
  *seed = state;
  return kOk;
}

template <class T>
Status addRandGaussChannels(T* data, std::ptrdiff_t step, Size size, int channels, int first, int count,
                            float stdDev, std::uint32_t seed) {
  if (channels < 1 || channels > 4 || count < 1 || first < 0 || first + count > channels) return kChannelErr;
  const Status s = checkRegion(data, step, size, sizeof(T) * channels);
  if (s != kOk) return s;
  if (!std::isfinite(stdDev)) return kBadArg;
  const auto add = [stdDev](T& v, float g) { v = saturate<T>(static_cast<float>(v) + stdDev * g); };
  const bool scalar = gScalarNoise.load(std::memory_order_relaxed);
  // Runs of whole pixels, so that each run's values map onto its samples in order.
  constexpr int kRunPixels = 128;
  float g[kRunPixels * 4];
  for (int y = 0; y < size.height; ++y) {
    T* row = rowAt(data, step, y);
    const std::uint64_t rowStart = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(size.width) * count;
    std::uint32_t state = seed + static_cast<std::uint32_t>(rowStart * 12U) * kGolden;
    for (int x0 = 0; x0 < size.width; x0 += kRunPixels) {
      const int pixels = size.width - x0 < kRunPixels ? size.width - x0 : kRunPixels;
      const int len = pixels * count;
      if (scalar) {
        for (int i = 0; i < len; ++i) g[i] = nextGauss(state);
      } else {
        gaussRun(seed, rowStart + static_cast<std::uint64_t>(x0) * count, len, g);
      }
      for (int i = 0; i < pixels; ++i) {
        T* p = row + static_cast<std::ptrdiff_t>(x0 + i) * channels + first;
        for (int c = 0; c < count; ++c) add(p[c], g[i * count + c]);
      }
    }
  }
  return kOk;
}

template Status addRandGaussChannels<std::uint8_t>(std::uint8_t*, std::ptrdiff_t, Size, int, int, int, float,
                                                   std::uint32_t);
template Status addRandGaussChannels<std::int16_t>(std::int16_t*, std::ptrdiff_t, Size, int, int, int, float,
                                                   std::uint32_t);

namespace hooks {
void useScalarNoise(bool on) { gScalarNoise.store(on); }
}  // namespace hooks

}  // namespace prim

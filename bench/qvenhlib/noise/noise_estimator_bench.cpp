/*
 * Times CNoiseEstimator's whole-image and block-wise estimates on a synthetic float plane. fill
 * writes a gradient plus a pseudo-random ripple once, before timing. runEstimator is instantiated
 * once per estimator method, and one estimator object is reused across all iterations.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/report.h"
#include "qvenhlib/noise/noise_estimator.h"

using namespace qvenh;

namespace {

// A gradient with a deterministic ripple standing in for noise.
void fill(GIMG<float>& p) {
  std::uint32_t s = 12345;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // A linear congruential step in 32-bit unsigned arithmetic, so it wraps modulo 2^32 and
      // gives the same sequence on every run.
      s = s * 1664525u + 1013904223u;
      // The gradient starts at 0.2 at the top-left corner and rises toward 0.6 at the far corner.
      // The top byte of s, 0..255, adds a ripple below 0.02: at s >> 24 = 128 it adds 0.01.
      p.row(y)[x] = 0.2f + 0.4f * static_cast<float>(x + y) / static_cast<float>(p.width + p.height) +
                    static_cast<float>(s >> 24) * (0.02f / 256.0f);
    }
}

// The method is a pointer-to-member template argument, so each BENCHMARK below gets its own
// instantiation for any estimator method taking a one-channel float image and returning a float.
template <float (CNoiseEstimator::*method)(const IMG<float, 1>&)>
void runEstimator(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  GIMG<float> plane(w, h);
  fill(plane);
  CNoiseEstimator estimator;
  for (auto _ : state) benchmark::DoNotOptimize((estimator.*method)(plane));
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(runEstimator<&CNoiseEstimator::estimate>)
    ->Name("NoiseEstimator/estimate/32f_C1/VGA")
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(runEstimator<&CNoiseEstimator::estimate>)
    ->Name("NoiseEstimator/estimate/32f_C1/2048x2048")
    ->Args({2048, 2048})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(runEstimator<&CNoiseEstimator::estimateByBlocks>)
    ->Name("NoiseEstimator/estimateByBlocks/32f_C1/VGA")
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);

}  // namespace

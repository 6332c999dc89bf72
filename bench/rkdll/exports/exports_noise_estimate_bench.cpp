/*
 * Times the noise-estimation export on a 4000 x 3000 three-byte-per-pixel image built once before
 * timing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "qvrestore.h"

namespace {

// A 12-megapixel 8-bit RGB image; the export reads only its centre 2048 x 2048 window.
void estimateNoise12MP(benchmark::State& state) {
  const int w = 4000, h = 3000, stride = w * 3;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * h);
  std::uint32_t s = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x) {
      s = s * 1664525u + 1013904223u;
      // A slow ramp starting at 60 plus the top four bits of s, 0..15; at (0, 0) the value is 60
      // plus that noise term.
      pixels[static_cast<std::size_t>(y) * stride + x] = static_cast<std::uint8_t>(60 + (x / 3 + y) / 80 + (s >> 28));
    }
  NoiseProfile profile{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(qvDenoiseEstNoise(pixels.data(), 1, stride, w, h, &profile));
    // ClobberMemory makes the export's writes to profile count as observed, so they are not
    // optimized away.
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(estimateNoise12MP)->Name("NoiseEstimate/qvDenoiseEstNoise/8u_C3/12MP")->Unit(benchmark::kMillisecond);

}  // namespace

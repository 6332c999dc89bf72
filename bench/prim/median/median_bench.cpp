/*
 * Times prim::medianInterior on one 512x512 int16 plane for cross masks of side 3 and 5 and square
 * masks of side 7 and 11. range(2) gives the side and range(3) picks cross (nonzero) or rectangle
 * (zero). The plane is built once before timing, and every call uses the kCopy border.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "prim/median/median.h"
#include "tests/support/random_image.h"

namespace {

// Chroma-like 16-bit data: a smooth ramp with noise of about 900 levels deviation, as the chroma of a noisy
// photograph has after quantisation.
void medianPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const int side = static_cast<int>(state.range(2));
  const bool cross = state.range(3) != 0;
  // Samples lie in -1500..1500; the last argument is passed to the sampler unchanged for every
  // run.
  auto noise = qvtest::randomSamples<int>(static_cast<std::size_t>(w) * h, -1500, 1500, 3);
  std::vector<std::int16_t> src(noise.size()), dst(noise.size());
  // The ramp adds 4 per column and starts at -1000, so column 511 adds 1044; with the noise,
  // values stay in -2500..2544, well inside int16.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::int16_t>(noise[i] + int(i % w) * 4 - 1000);
  // Width and height of the mask are both side, so square7 is a 7x7 rectangle.
  const prim::MedianMask mask{cross ? prim::MedianShape::kCross : prim::MedianShape::kRect, side, side};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        prim::medianInterior(src.data(), w * 2, dst.data(), w * 2, {w, h}, mask, prim::MedianBorder::kCopy));
    benchmark::DoNotOptimize(dst.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(medianPlane)->Name("Median/cross3/16s_C1/512x512")->Args({512, 512, 3, 1});
BENCHMARK(medianPlane)->Name("Median/cross5/16s_C1/512x512")->Args({512, 512, 5, 1});
BENCHMARK(medianPlane)->Name("Median/square7/16s_C1/512x512")->Args({512, 512, 7, 0});
BENCHMARK(medianPlane)->Name("Median/square11/16s_C1/512x512")->Args({512, 512, 11, 0});

}  // namespace

/*
 * Times configuring, applying and releasing a fresh CGaussDeconvFilter for each iteration on a
 * 512x512 tile. Sigma is given in tenths, and each sigma runs at 1 and 8 threads. The iteration
 * count is reported as a counter.
 */
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/support/luma_tile.h"
#include "qvenhlib/filters/gauss_deconv.h"

using namespace qvenh;

namespace {

// The pipeline's sharpening: sigma = sharpening + 0.2, iterations clamp(int(10 sigma), 3, 35).
void sharpen(benchmark::State& state) {
  const qvbench::ThreadCount threads(static_cast<int>(state.range(0)));
  const float sigma = static_cast<float>(state.range(1)) / 10.f;
  // Sigma 1.2 gives 12 iterations; sigma 5.2 gives about 52, which clamps to 35.
  const int iterations = std::clamp(static_cast<int>(10.f * sigma), 3, 35);
  const auto tile = qvbench::makeTile();
  GIMG<float> out(qvbench::kTile, qvbench::kTile);
  for (auto _ : state) {
    // A new filter per iteration puts configure and release inside the timed work.
    CGaussDeconvFilter filter;
    filter.configure(sigma, iterations, -1.f);
    filter.apply(tile.get(), &out);
    filter.release();
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["iterations"] = iterations;
  qvbench::reportTiles(state);
}

BENCHMARK(sharpen)
    ->Name("GaussDeconv/configureApply/32f_C1/512x512")
    ->ArgNames({"threads", "sigmax10"})
    ->Args({1, 12})
    ->Args({8, 12})
    ->Args({1, 52})
    ->Args({8, 52})
    ->Unit(benchmark::kMillisecond);

}  // namespace

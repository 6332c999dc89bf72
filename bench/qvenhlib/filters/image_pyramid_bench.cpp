#include <benchmark/benchmark.h>

#include "bench/support/luma_tile.h"
#include "qvenhlib/filters/image_pyramid.h"

using namespace qvenh;

namespace {

// What the pipeline does per tile: a one-level Gaussian pyramid of the luma, then the detail band of level 0.
void buildAndBand(benchmark::State& state) {
  const qvbench::ThreadCount threads(static_cast<int>(state.range(0)));
  const auto tile = qvbench::makeTile();
  GIMG<float> detail(qvbench::kTile, qvbench::kTile);
  CImagePyramid pyramid;
  for (auto _ : state) {
    pyramid.build(tile.get(), 1, false);
    pyramid.band(0, &detail);
    benchmark::DoNotOptimize(detail.data);
  }
  qvbench::reportTiles(state);
}

BENCHMARK(buildAndBand)
    ->Name("ImagePyramid/buildBand/32f_C1/512x512")
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Times configuring and running a fresh CBilateralGrid on a 512x512 luma tile at 1 and 8 threads.
 * The spatial and range sigmas come from a smoothing value given in tenths and from the tile's
 * value range. The reported "depth" counter is the grid depth from the last iteration.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/support/luma_tile.h"
#include "qvenhlib/filters/bilateral_grid.h"

using namespace qvenh;

namespace {

// The pipeline's luma grid: a new grid per tile, samplings from lumaSmoothing, range from the plane.
void lumaGrid(benchmark::State& state) {
  const qvbench::ThreadCount threads(static_cast<int>(state.range(0)));
  const float smoothing = static_cast<float>(state.range(1)) / 10.f;
  const auto tile = qvbench::makeTile();
  GIMG<float> plane(qvbench::kTile, qvbench::kTile);
  // lo and hi are the minimum and maximum over the whole tile, computed once before timing.
  float lo = tile->row(0)[0], hi = lo;
  for (int y = 0; y < qvbench::kTile; ++y)
    for (int x = 0; x < qvbench::kTile; ++x) {
      lo = std::min(lo, tile->row(y)[x]);
      hi = std::max(hi, tile->row(y)[x]);
    }
  // For smoothing 0.5, int(8 x 0.5 + 6.5) = 10; for 1.0, int(14.5) = 14.
  const int sigmaS = static_cast<int>(8.0 * smoothing + 6.5);
  float r0 = 0.01f * smoothing;
  // Above 0.5 a cubic term is added: at smoothing 1.0, t = 1 and r0 = 0.01 + 0.01 x (1 + 4) =
  // 0.06.
  if (smoothing > 0.5f) {
    const float t = 2.f * (smoothing - 0.5f);
    r0 += 0.01f * (t + 4.f * t * t * t);
  }
  // sigmaR is the larger of the tile's range over 240 and r0.
  const float sigmaR = std::max((hi - lo) / 240.f, r0);
  int depth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // run below reads and writes plane in place, so the copy restores the same input before each
    // timed run.
    qvbench::copyTile(*tile, plane);
    state.ResumeTiming();
    CBilateralGrid grid;
    grid.configure(qvbench::kTile, qvbench::kTile, lo, hi, sigmaS, sigmaR, 0);
    grid.run(&plane, &plane, 0.f);
    depth = grid.gridDepth;
    benchmark::DoNotOptimize(plane.data);
  }
  state.counters["depth"] = depth;
  qvbench::reportTiles(state);
}

BENCHMARK(lumaGrid)
    ->Name("BilateralGrid/configureRun/32f_C1/512x512")
    ->ArgNames({"threads", "lumaSmoothingx10"})
    ->Args({1, 5})
    ->Args({8, 5})
    ->Args({1, 10})
    ->Args({8, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace

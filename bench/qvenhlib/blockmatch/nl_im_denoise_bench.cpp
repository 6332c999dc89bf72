// CNLImDenoise::process and CNLDualPipeline::run on a 512 x 512 tile. The time column is the time per tile.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "bench/support/luma_tile.h"
#include "prim/fft/fft.h"
#include "qvenhlib/blockmatch/nl_dual_pipeline.h"
#include "qvenhlib/blockmatch/nl_im_denoise.h"

using namespace qvenh;

namespace {

void multiImage(benchmark::State& state) {
  // The planner flag is set through prim::hooks before the denoiser is constructed.
  prim::hooks::setFftPlannerFlag(FFTW_PATIENT);
  // Static, so one denoiser serves both thread counts; only the settings below are applied again
  // per run.
  static CNLImDenoise d(4, 2, 10, 32);
  d.blockStepX = d.blockStepY = 4;
  d.noiseSigma[0] = 0.02f;
  d.stopFactor = 2.5f;
  auto src = qvbench::makeTile();
  // The output plane matches the tile size from luma_tile.h.
  GIMG<float> dst(qvbench::kTile, qvbench::kTile);
  IMG<float, 1>* srcs[1] = {src.get()};
  IMG<float, 1>* dsts[1] = {&dst};
  // ThreadCount holds the requested thread count for the rest of this function, after the denoiser
  // is set up.
  const qvbench::ThreadCount threads(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(d.process(src.get(), 1, srcs, dsts));
  // Throughput is reported per tile by the shared helper rather than by a local counter.
  qvbench::reportTiles(state);
}

void dualPipeline(benchmark::State& state) {
  prim::hooks::setFftPlannerFlag(FFTW_PATIENT);
  CNLDualPipeline p;
  p.setup(static_cast<int>(state.range(0)), 48, false);
  // The tile is made once; each iteration copies it into plane with timing paused, so every run
  // starts from the same input without timing the copy.
  const auto tile = qvbench::makeTile();
  GIMG<float> plane(qvbench::kTile, qvbench::kTile);
  const qvbench::ThreadCount threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    qvbench::copyTile(*tile, plane);
    float noise[2] = {0.02f, 0.0f};
    state.ResumeTiming();
    // run receives the copied plane, not the tile itself, so the tile stays unchanged for later
    // copies.
    benchmark::DoNotOptimize(p.run(&plane, noise, 1.2f, 3.0f, 1.5f));
  }
  qvbench::reportTiles(state);
}

}  // namespace

BENCHMARK(multiImage)
    ->Name("NLImDenoise/process/32f_C1/512x512")
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

// Four scale values are each timed at 8 threads.
BENCHMARK(dualPipeline)
    ->Name("NLDualPipeline/run/32f_C1/512x512")
    ->ArgNames({"scale", "threads"})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Args({3, 8})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

/*
 * Times the dual-tree wavelet transform forward and inverse, and the chroma and luma wavelet
 * denoisers, on 512 x 512 float tiles with 6 levels. Each benchmark first calls setUp to fix the
 * OpenMP thread count and the megapixel counter. It then builds its input planes with pattern and
 * allocates the transform or denoiser once, outside the timed loop.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

#include "bench/support/report.h"
#include "qvenhlib/wavelet/dtdwt2d.h"
#include "qvenhlib/wavelet/dtdwt2d_dn_cr.h"
#include "qvenhlib/wavelet/dtdwt2d_dn_cbcr.h"

using namespace qvenh;

namespace {

constexpr int kTile = 512;
constexpr int kLevels = 6;

std::unique_ptr<GIMG<float>> pattern(int seed) {
  auto img = std::make_unique<GIMG<float>>(kTile, kTile);
  // Distinct seeds give distinct ripples, so the planes used by the denoise benchmarks differ from
  // one another.
  unsigned v = 12345u + seed;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      v = v * 1664525u + 1013904223u;
      // Cells of 37 x 23 pixels alternate between 0.3 and 0.5, plus a ripple below 0.02 from the
      // top byte of v. At (0, 0) the cell term is 0; at (37, 0) it is 0.2.
      img->row(y)[x] = 0.3f + 0.2f * ((x / 37 + y / 23) % 2) + 0.02f * static_cast<float>(v >> 24) / 256.f;
    }
  return img;
}

// The thread count comes from the benchmark argument, and the threads counter records it in the
// report. This must run before the timed loop so every iteration uses that count.
void setUp(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  state.counters["threads"] = static_cast<double>(state.range(0));
  qvbench::reportMegapixels(state, kTile, kTile);
}

void dtcwtForward(benchmark::State& state) {
  setUp(state);
  auto plane = pattern(0);
  CDTDWT2d t(ImgSize{kTile, kTile}, kLevels);
  // The pattern is copied into the transform's own image; forward reads from there, not from the
  // plane.
  t.image->copyFrom(plane->roi, plane->step, ImgSize{kTile, kTile});
  for (auto _ : state) benchmark::DoNotOptimize(t.forward());
}

void dtcwtInverse(benchmark::State& state) {
  setUp(state);
  auto plane = pattern(0);
  CDTDWT2d t(ImgSize{kTile, kTile}, kLevels);
  t.image->copyFrom(plane->roi, plane->step, ImgSize{kTile, kTile});
  // One forward transform before timing gives the timed inverse calls coefficients to work on.
  t.forward();
  // Each call undoes the tree combination first, so repeated calls alternate the coefficient form; the work is
  // the same either way.
  for (auto _ : state) benchmark::DoNotOptimize(t.inverse(false));
}

void chromaDenoise(benchmark::State& state) {
  setUp(state);
  auto ref = pattern(1), luma = pattern(2), cb = pattern(3), cr = pattern(4);
  CDTDWT2dDnCbCrImpl dn;
  // Buffers are sized once for the tile and level count, so the timed loop does no allocation.
  dn.alloc(kTile, kTile, kLevels);
  for (auto _ : state)
    benchmark::DoNotOptimize(dn.denoiseC(ref.get(), luma.get(), cb.get(), cr.get(), 0.05f, 0.05f, 0.5f, 1e-3f, 0.4f));
}

void lumaDenoise(benchmark::State& state) {
  setUp(state);
  auto plane = pattern(1), guide = pattern(2);
  CDTDWT2dDnCRImpl dn;
  dn.alloc(kTile, kTile, kLevels);
  for (auto _ : state) benchmark::DoNotOptimize(dn.denoise(plane.get(), guide.get(), 0.01f, 0.05f, 0.4f));
}

BENCHMARK(dtcwtForward)->Name("Dtcwt/forward/32f_C1/512x512_L6")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(dtcwtInverse)->Name("Dtcwt/inverse/32f_C1/512x512_L6")->Arg(1)->Unit(benchmark::kMillisecond);
// Runs at 1 and 8 threads. UseRealTime reports wall-clock time, which is the time the extra
// threads can shorten.
BENCHMARK(chromaDenoise)
    ->Name("ChromaWavelet/denoiseC/32f_P4/512x512_L6")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(lumaDenoise)
    ->Name("LumaWavelet/denoise/32f_P2/512x512_L6")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

/*
 * Times edge enhancement two ways: enhanceEdges_8u_C3 on a whole photo-like picture from
 * qvtest::photoLike, and EnhEdge::proc over 256 x 256 float tiles spread across threads. The
 * picture run restores its input untimed before every call; the tile run builds a fresh EnhEdge
 * for every tile inside the timed loop.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "rklib/src/sharpen/enh_edge.h"
#include "rklib/src/sharpen/enhance_edges.h"
#include "tests/support/photo_like.h"

using namespace rklib;

namespace {

// Luma sharpening alone (the setting of the quality test), or every step of the stage: chroma blur, shift and
// the luma-guided chroma filter with 5 x 5 windows.
void enhanceEdges8u(benchmark::State& state, bool allSteps) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<std::uint8_t> input = qvtest::photoLike<std::uint8_t>(w, h, 255, 4, 7);
  std::vector<std::uint8_t> pixels = input;
  for (auto _ : state) {
    // The call writes into pixels, so restoring pixels from input outside the timing gives every
    // timed call the same picture.
    state.PauseTiming();
    pixels = input;
    state.ResumeTiming();
    // Both forms pass 3 and 3 * w after the pointer; the luma form zeroes the last seven
    // arguments, and the all-steps form sets them.
    if (allSteps)
      enhanceEdges_8u_C3(pixels.data(), 3, 3 * w, w, h, 2.0, 0.01, 1.25, 1.25, 2.0, 0.8, 0.8, 1, 1, 2.0, 2.0, 0.01);
    else
      enhanceEdges_8u_C3(pixels.data(), 3, 3 * w, w, h, 4.0, 0.01, 1.0, 1.0, 2.0, 0, 0, 0, 0, 0, 0, 0);
    benchmark::DoNotOptimize(pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// What the video engines do: one sharpener per tile, tiles from a parallel loop (range(2) threads).
void enhEdgeTiles(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  constexpr int kTile = 256;
  // Integer division drops any partial tile: 2048 / 256 = 8 by 1024 / 256 = 4 gives 32 tiles, and
  // the rate below counts only the tiled samples.
  const int tilesX = w / kTile, tilesY = h / kTile, tiles = tilesX * tilesY;
  std::vector<ScopedImg<PIMG<float>>> in(tiles), out(tiles);
  for (int t = 0; t < tiles; ++t) {
    allocImg_32f(in[t].get(), kTile, kTile);
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < kTile; ++x) in[t]->row(y)[x] = static_cast<float>((x * 7919 + y * 104729 + t) % 1000) * 1e-3f;
  }
  for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int t = 0; t < tiles; ++t) {
      EnhEdge e(1.25f, 1.25f, 1e-4f, 1.0, 1.0);
      e.amount = 1.5f;
      e.offset = 1.2f;
      e.proc(in[t].get(), out[t].get());
    }
    benchmark::DoNotOptimize(out[0]->data);
  }
  qvbench::reportMegapixels(state, tilesX * kTile, tilesY * kTile);
}

BENCHMARK_CAPTURE(enhanceEdges8u, luma, false)
    ->Name("EnhanceEdges/enhanceEdges_8u_C3_luma/8u_C3/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(enhanceEdges8u, luma, false)
    ->Name("EnhanceEdges/enhanceEdges_8u_C3_luma/8u_C3/1920x1080")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(enhanceEdges8u, all, true)
    ->Name("EnhanceEdges/enhanceEdges_8u_C3_allSteps/8u_C3/1920x1080")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(enhEdgeTiles)
    ->Name("EnhanceEdges/EnhEdge_proc_tiles256/32f_C1/2048x1024")
    ->ArgsProduct({{2048}, {1024}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

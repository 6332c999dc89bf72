#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "qvrestore.h"
#include "rklib/src/jpeg/unblock.h"
#include "tests/support/random_image.h"

using namespace rklib;

namespace {

// A picture-like 8-bit RGB image: smooth shading, hard edges and some grain, so that JPEG coding costs what it
// costs on photographs rather than on flat or pure-noise input.
std::vector<std::uint8_t> pictureLike(int w, int h) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 3);
  qvtest::Rng rng(42);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int shade = (x * (3 + c)) / 40 + (y * 2) / 30;
        const int edge = ((x / 97 + y / 61) % 3) * 40;
        const int grain = static_cast<int>(rng.next() % 9);
        v[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<std::uint8_t>((shade + edge + grain) % 256);
      }
  return v;
}

void unblock12MP(benchmark::State& state) {
  const int w = 4000, h = 3000;
  const int shiftStep = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  static const std::vector<std::uint8_t> source = pictureLike(w, h);
  std::vector<std::uint8_t> img = source;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  for (auto _ : state) {
    state.PauseTiming();
    img = source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(qvUnblock(0, img.data(), 3, 3 * w, w, h, 30, 0x02, shiftStep, 0));
  }
  omp_set_num_threads(saved);
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(unblock12MP)
    ->Name("Unblock/qvUnblock/8u_C3/12MP")
    ->ArgNames({"shiftStep", "threads"})
    ->ArgsProduct({{1, 2, 4}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The addition of one decoded copy into the accumulator: the part of every copy that runs under the lock.
void accumulate12MP(benchmark::State& state) {
  const int w = 4000, h = 3000;
  ScopedImg<PIMG<unsigned char>> canvas;
  rklib::allocImg_8u_C3(canvas.get(), w + rklib::kCanvasMargin, h + rklib::kCanvasMargin);
  ScopedImg<PIMG<float>> accum;
  rklib::allocImg_32f_C3(accum.get(), w, h);
  for (int y = 0; y < canvas->height; ++y)
    for (int i = 0; i < 3 * canvas->width; ++i) canvas->row(y)[i] = static_cast<unsigned char>(i + y);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) accum->row(y)[i] = 0.0f;
  for (auto _ : state) {
    rklib::accumulate(*canvas, 3, 5, accum.get());
    benchmark::DoNotOptimize(accum->data);
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(accumulate12MP)->Name("Unblock/accumulate/8u32f_C3/12MP")->Unit(benchmark::kMillisecond);

}  // namespace

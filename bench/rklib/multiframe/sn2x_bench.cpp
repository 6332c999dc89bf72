// Single-frame 2x enlargement on one thread, per megapixel of source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/support/report.h"
#include "rklib/src/multiframe/sn2x.h"

using namespace rklib;

namespace {

// Smooth shapes with edges and a little noise, on the three planes.
template <class T>
void fillScene(PIMG3<T>* img, double lo, double hi) {
  // A fixed seed makes the scene identical on every run, so timings compare the same input.
  std::uint32_t state = 12345;
  for (int j = 0; j < 3; ++j)
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        // A 32-bit linear congruential step; unsigned wrap-around is well defined.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give [0, 1), and the shift gives [-0.5, 0.5).
        const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        // A wave term of ±0.25 around 0.5 plus 0.1 on alternate 32 x 32 squares spans 0.25..0.85.
        // With the scaled noise it spans 0.225..0.875, so the result stays between lo and hi.
        const double shape = 0.5 + 0.25 * std::sin(x * 0.05 + j) * std::cos(y * 0.04) + ((x / 32 + y / 32) % 2) * 0.1;
        img->row(j, y)[x] = static_cast<T>(lo + (hi - lo) * (shape + 0.05 * noise));
      }
}

template <class T>
void enlarge(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<T>> src, p[4];
  allocImg3(src.get(), makeSize(w, h));
  for (auto& q : p) allocImg3(q.get(), makeSize(w, h));
  constexpr bool kEight = sizeof(T) == 1;
  // 16-bit scenes span -4000..28000.
  fillScene(src.get(), kEight ? 0 : -4000, kEight ? 255 : 28000);
  // The strength is scaled to the wider 16-bit sample range.
  const float s = kEight ? 12.f : 1500.f;
  const float strength[4] = {s, s, s, s}, prior[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    if constexpr (kEight)
      benchmark::DoNotOptimize(
          sn2x_8uYUV(src.get(), p[0].get(), p[1].get(), p[2].get(), p[3].get(), strength, prior, 1));
    else
      benchmark::DoNotOptimize(
          sn2x_16sYUV(src.get(), p[0].get(), p[1].get(), p[2].get(), p[3].get(), strength, prior, 1));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

}  // namespace

BENCHMARK(enlarge<unsigned char>)->Name("Sn2x/sn2x/8u_P3/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(enlarge<short>)->Name("Sn2x/sn2x/16s_P3/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);

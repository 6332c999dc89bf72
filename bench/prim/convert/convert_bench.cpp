/*
 * Times prim::convert of three-channel interleaved images between 8u, 32f and 16u on one thread,
 * reported in megapixels. The source is filled once, before timing, with the same values on every
 * run. No kernel choice is made here, so there are no reference variants.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "prim/convert/convert.h"

namespace {

template <class S, class D>
void convertRegion(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Three samples per pixel, and the steps passed to convert are in bytes: w * 3 * sizeof(S) and w
  // * 3 * sizeof(D).
  std::vector<S> src(static_cast<std::size_t>(w) * h * 3);
  // Values stay in 0..249 and so fit every destination type; for example i = 1 gives 7919 % 250 =
  // 169.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<S>((i * 7919) % 250);
  std::vector<D> dst(src.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        prim::convert(src.data(), w * 3 * sizeof(S), dst.data(), w * 3 * sizeof(D), prim::Size{w, h}, 3));
    benchmark::DoNotOptimize(dst.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(convertRegion<std::uint8_t, float>)->Name("Convert/convert/8u32f_C3/VGA")->Args({640, 480});
BENCHMARK(convertRegion<float, std::uint8_t>)->Name("Convert/convert/32f8u_C3/VGA")->Args({640, 480});
BENCHMARK(convertRegion<float, std::uint16_t>)->Name("Convert/convert/32f16u_C3/2MP")->Args({1920, 1080});

}  // namespace

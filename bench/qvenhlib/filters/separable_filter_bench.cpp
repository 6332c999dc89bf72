// The bordered separable filters and the in-place Gaussian blur on fixed sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench/support/report.h"
#include "qvenhlib/filters/base_kernels.h"
#include "qvenhlib/filters/separable_filter.h"
#include "tests/support/random_image.h"

using namespace qvenh;

namespace {

// T selects the kernel: float uses the 32f kernel and filter, and every other T takes the 16s
// branch, so T must be float or std::int16_t.
template <class T>
void separable(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // A nine-tap kernel, used both horizontally and vertically.
  const int length = 9;
  std::vector<T> src(static_cast<std::size_t>(w) * h), dst(src.size());
  qvtest::Rng rng(3);
  for (auto& v : src) v = static_cast<T>(rng.uniform() * 1000);
  // The byte stride of one tightly packed row: for a 720-wide float image it is 2880.
  const int step = w * static_cast<int>(sizeof(T));
  for (auto _ : state) {
    if constexpr (std::is_same_v<T, float>) {
      // The kernel is rebuilt inside the timed loop, so the time includes making the kernel.
      std::vector<float> k(length);
      gaussKernel_32f(k.data(), length, 2.0f);
      benchmark::DoNotOptimize(
          separableFilter_32f(src.data(), step, dst.data(), step, w, h, k.data(), length, k.data(), length, 2, 0.0f));
    } else {
      std::vector<std::int16_t> k(length);
      // The sum returned by gaussKernel_16s goes to separableFilter_16s as its last argument, so
      // both calls must see the same kernel.
      const int sum = gaussKernel_16s(k.data(), length, 2.0f, 256);
      benchmark::DoNotOptimize(
          separableFilter_16s(src.data(), step, dst.data(), step, w, h, k.data(), length, k.data(), length, 2, 0, sum));
    }
  }
  // Throughput counts w x h pixels per iteration.
  qvbench::reportMegapixels(state, w, h);
}

void blur(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  GIMG<float> image(w, h);
  qvtest::Rng rng(4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.row(y)[x] = static_cast<float>(rng.uniform());
  // The image is blurred in place, so each iteration starts from the previous result rather than
  // from the random fill.
  for (auto _ : state) benchmark::DoNotOptimize(gaussBlur_32f(&image, 2.0f, 2.0f));
  qvbench::reportMegapixels(state, w, h);
}

}  // namespace

BENCHMARK(separable<float>)->Name("SeparableFilter/separableFilter_32f/32f_C1/720x576")->Args({720, 576});
BENCHMARK(separable<float>)->Name("SeparableFilter/separableFilter_32f/32f_C1/1920x1080")->Args({1920, 1080});
BENCHMARK(separable<std::int16_t>)->Name("SeparableFilter/separableFilter_16s/16s_C1/720x576")->Args({720, 576});
BENCHMARK(separable<std::int16_t>)->Name("SeparableFilter/separableFilter_16s/16s_C1/1920x1080")->Args({1920, 1080});
BENCHMARK(blur)->Name("SeparableFilter/gaussBlur_32f/32f_C1/720x576")->Args({720, 576});
BENCHMARK(blur)->Name("SeparableFilter/gaussBlur_32f/32f_C1/2000x1500")->Args({2000, 1500});

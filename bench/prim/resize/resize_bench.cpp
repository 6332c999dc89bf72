/*
 * Times prim::resize of one random plane, 8u or 16u, on one thread: a 2x enlargement of 720x576
 * and reductions of 1920x1080. The kernel comes from range(4) cast to prim::ResizeKernel; the
 * registered names pair 1 with lanczos3 and 0 with supersample. The source is generated once,
 * outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "prim/resize/resize.h"
#include "tests/support/random_image.h"

namespace {

// One plane resized on one thread; throughput in destination megapixels.
template <class T>
void resizePlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int ow = static_cast<int>(state.range(2)), oh = static_cast<int>(state.range(3));
  // The integers in the Args lists must match the values of the ResizeKernel enumerators.
  const auto kernel = static_cast<prim::ResizeKernel>(state.range(4));
  // For 16u the samples go up to 32767 only, not the full 65535.
  const auto src = qvtest::randomSamples<T>(static_cast<std::size_t>(w) * h, 0, sizeof(T) == 1 ? 255 : 32767, 2);
  std::vector<T> dst(static_cast<std::size_t>(ow) * oh);
  for (auto _ : state) {
    // Scale factors come from the sizes: 1440/720 = 2.0, 960/1920 = 0.5, and 800/1920 = 450/1080 =
    // 0.4167 for the supersample cases.
    const prim::Status s = prim::resize(src.data(), w * sizeof(T), {w, h}, dst.data(), ow * sizeof(T), {ow, oh},
                                        double(ow) / w, double(oh) / h, kernel);
    // The status is kept from being optimised away but is not checked, so a refusal would still be
    // timed.
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(dst.data());
  }
  qvbench::reportMegapixels(state, ow, oh);
}

// Each Args list is width, height, output width, output height and kernel number.
BENCHMARK(resizePlane<std::uint8_t>)
    ->Name("Resize/lanczos3/8u_C1/720x576_to_1440x1152")
    ->Args({720, 576, 1440, 1152, 1});
BENCHMARK(resizePlane<std::uint8_t>)
    ->Name("Resize/lanczos3/8u_C1/1920x1080_to_960x540")
    ->Args({1920, 1080, 960, 540, 1});
BENCHMARK(resizePlane<std::uint8_t>)
    ->Name("Resize/supersample/8u_C1/1920x1080_to_800x450")
    ->Args({1920, 1080, 800, 450, 0});
BENCHMARK(resizePlane<std::uint16_t>)
    ->Name("Resize/lanczos3/16u_C1/720x576_to_1440x1152")
    ->Args({720, 576, 1440, 1152, 1});
BENCHMARK(resizePlane<std::uint16_t>)
    ->Name("Resize/supersample/16u_C1/1920x1080_to_800x450")
    ->Args({1920, 1080, 800, 450, 0});

}  // namespace

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/support/report.h"
#include "qvrestore.h"
#include "rkdll/src/denoise/denoise_cache.h"
#include "tests/support/host_image.h"
#include "tests/support/photo_like.h"

using namespace rk;

namespace {

void* bandAlloc(int size, void*) {
  return std::malloc(static_cast<std::size_t>(size));
}
void bandFree(void* block, void*) {
  std::free(block);
}

// The whole export with the denoising stage off: load, colour conversion, chroma median, store.
template <class T>
void denoiseStageOff(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const int radius = static_cast<int>(state.range(2));
  // A noisy photograph of 12 levels of noise (8-bit scale), the case the chroma median is for.
  const double top = sizeof(T) == 1 ? 255.0 : 65535.0;
  const auto src = qvtest::photoLike<T>(w, h, top, 12.0 * top / 255.0, 7);
  std::vector<T> dst(src.size());
  DenoiseRequest r{};
  r.pixelType = sizeof(T) == 1 ? 1 : 3;
  r.src = src.data();
  r.srcStride = w * 3 * static_cast<int>(sizeof(T));
  r.dst = dst.data();
  r.dstStride = r.srcStride;
  r.width = w;
  r.height = h;
  r.bandAlloc = &bandAlloc;
  r.bandFree = &bandFree;
  NoiseProfile profile{};
  DenoiseCache* cache = nullptr;
  for (auto _ : state) {
    const int result = qvDenoiseVk5(&r, &profile, 0, 0, 0, 0, radius, 0, 0, 0, 0, 0, 0, &cache);
    if (result != 1) state.SkipWithError("denoise failed");
    benchmark::DoNotOptimize(dst.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// The whole export at the example host's default arguments on a 12-megapixel photograph, 8 threads; the cache is
// made before timing (as a host denoising a series with one profile has it), so the time is the per-image cost.
void denoiseDefaults(benchmark::State& state) {
  const int w = 4000, h = 3000;
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const auto src = qvtest::photoLike<std::uint8_t>(w, h, 255.0, 10.0, 7);
  std::vector<std::uint8_t> dst(src.size());
  DenoiseRequest r = qvtest::packedRequest(src.data(), dst.data(), w, h);
  const NoiseProfile profile{{0.5f, 0.0225f, 0, 0.5f, 0.0079f, 0}};
  DenoiseCache* cache = nullptr;
  prepareDenoiseCache(1, &profile, true, &cache);
  for (auto _ : state) {
    const int result = qvDenoiseVk5(&r, &profile, 1.1f, 0.5f, 0.3f, 0, 0, 2.0f, 0, 0.2f, 0.2f, 0, 0.0f, &cache);
    if (result != 1) state.SkipWithError("denoise failed");
    benchmark::DoNotOptimize(dst.data());
  }
  qvDenoiseFree(cache);
  omp_set_num_threads(saved);
  const double mp = double(w) * h / 1e6;
  state.counters["s/MP"] =
      benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(denoiseDefaults)
    ->Name("Denoise/defaults/8u_C3/12MP")
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(denoiseStageOff<std::uint8_t>)
    ->Name("Denoise/stageOff_median5/8u_C3/12MP")
    ->Args({4000, 3000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(denoiseStageOff<std::uint8_t>)
    ->Name("Denoise/stageOff_noMedian/8u_C3/12MP")
    ->Args({4000, 3000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(denoiseStageOff<std::uint16_t>)
    ->Name("Denoise/stageOff_median2/16u_C3/2MP")
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

/*
 * Times qvDenoiseVk5 with every strength argument at 0 except the median radius, on photo-like RGB
 * images of 8 or 16 bits. The request is filled once with malloc-backed band callbacks. Each
 * iteration denoises the same source into dst, and the counters turn iteration time into megapixel
 * rates.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qvrestore.h"
#include "tests/support/photo_like.h"

namespace {

// The export gets its band memory through these callbacks; the second argument is ignored.
void* bandAlloc(int size, void*) { return std::malloc(static_cast<std::size_t>(size)); }
void bandFree(void* block, void*) { std::free(block); }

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
  // The request uses 1 for 8-bit samples and 3 for 16-bit samples.
  r.pixelType = sizeof(T) == 1 ? 1 : 3;
  r.src = src.data();
  // Three samples per pixel with no row padding: 4000 x 3 x 1 = 12000 bytes for the 8-bit case.
  r.srcStride = w * 3 * static_cast<int>(sizeof(T));
  r.dst = dst.data();
  r.dstStride = r.srcStride;
  r.width = w;
  r.height = h;
  r.bandAlloc = &bandAlloc;
  r.bandFree = &bandFree;
  NoiseProfile profile{};
  // Passed by address, so the export may set it; the same pointer then carries into every later
  // iteration.
  DenoiseCache* cache = nullptr;
  for (auto _ : state) {
    const int result = qvDenoiseVk5(&r, &profile, 0, 0, 0, 0, radius, 0, 0, 0, 0, 0, 0, &cache);
    // Any result other than 1 marks the run as failed but does not stop the loop.
    if (result != 1) state.SkipWithError("denoise failed");
    benchmark::DoNotOptimize(dst.data());
  }
  // A 4000 x 3000 image gives mp = 12.
  const double mp = double(w) * h / 1e6;
  state.counters["MP/s"] = benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate);
  // An inverted rate of mp / 1e3 gives milliseconds per megapixel. With 12 MP and 0.6 s per
  // iteration the rate is 0.012 / 0.6 = 0.02, inverted to 50 ms/MP.
  state.counters["ms/MP"] =
      benchmark::Counter(mp / 1e3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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

/*
 * Times the by-type median filters on one VGA plane of 8-bit and 16-bit samples. medianPlane reads
 * width, height and filter type from the benchmark arguments. It allocates a source image and a
 * work image of that size and fills the source once with a fixed pattern. Each iteration then
 * calls the filter on that same source. Throughput is reported in megapixels.
 */
#include <benchmark/benchmark.h>

#include "bench/support/report.h"
#include "rklib/src/filters/tvgauss11.h"

using namespace rklib;

namespace {

template <class T>
void fillPattern(const PIMG<T>& img, int modulus) {
  // Each sample is (x * 7919 + y * 104729) % modulus, so 8u values stay below 251 and 16s values
  // below 30011, inside the range of short; for example x = 1, y = 0 gives 7919 % 251 = 138.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = static_cast<T>((x * 7919 + y * 104729) % modulus);
}

template <class T, int (*Filter)(PIMG<T>*, int, PIMG<T>*)>
void medianPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int type = static_cast<int>(state.range(2));
  ScopedImg<PIMG<T>> img, work;
  // A one-byte T takes the 8u allocators; any other T takes the 16s ones.
  if constexpr (sizeof(T) == 1) {
    allocImg_8u(img.get(), w, h);
    allocImg_8u(work.get(), w, h);
  } else {
    allocImg_16s(img.get(), w, h);
    allocImg_16s(work.get(), w, h);
  }
  fillPattern(*img, sizeof(T) == 1 ? 251 : 30011);
  for (auto _ : state) {
    // The filter's return value is dropped; DoNotOptimize on the image data keeps the call from
    // being optimised away.
    Filter(img.get(), type, work.get());
    benchmark::DoNotOptimize(img->data);
  }
  qvbench::reportMegapixels(state, w, h);
}

// The type argument is 2 for the runs named 3x3 and 3 for those named 5x5.
BENCHMARK(medianPlane<unsigned char, medianByType_8u>)
    ->Name("Median/medianByType3x3/8u_C1/VGA")
    ->Args({640, 480, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(medianPlane<unsigned char, medianByType_8u>)
    ->Name("Median/medianByType5x5/8u_C1/VGA")
    ->Args({640, 480, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(medianPlane<short, medianByType_16s>)
    ->Name("Median/medianByType3x3/16s_C1/VGA")
    ->Args({640, 480, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(medianPlane<short, medianByType_16s>)
    ->Name("Median/medianByType5x5/16s_C1/VGA")
    ->Args({640, 480, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

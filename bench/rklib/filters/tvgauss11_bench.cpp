/*
 * Times three Gaussian filters from the filter module. gauss9_16s filters a short plane using a
 * caller-supplied work plane. guassFilter runs on three float planes with OpenMP limited to one
 * thread. gaussVarLen_P3 takes a caller-supplied work plane. Each benchmark allocates and fills
 * its images once, then makes one warm-up call before the timed loop.
 */
#include <benchmark/benchmark.h>
#include <omp.h>

#include "bench/support/report.h"
#include "rklib/src/filters/tvgauss11.h"

using namespace rklib;

namespace {

using qvbench::reportMegapixels;

// The PIMG is taken by const reference but written through row, so the writes land in the buffer
// it views. At x = 1, y = 0, with modulus 1000, the value is 7919 mod 1000 = 919.
template <class T>
void fillPattern(const PIMG<T>& img, int modulus) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = static_cast<T>((x * 7919 + y * 104729) % modulus);
}

void gauss9_16sPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<short>> img, work;
  allocImg_16s(img.get(), w, h);
  allocImg_16s(work.get(), w, h);
  fillPattern(*img, 30000);
  // The filter writes into img, so later iterations filter already-filtered data.
  gauss9_16s(img.get(), 1.5f, 1.5f, work.get());  // warm-up: first touch of the pages
  for (auto _ : state) {
    gauss9_16s(img.get(), 1.5f, 1.5f, work.get());
    benchmark::DoNotOptimize(img->data);
  }
  qvbench::reportMegapixels(state, w, h);
}

void guassFilterPlanes(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<float>> src, dst;
  allocImg3_32f(src.get(), w, h);
  allocImg3_32f(dst.get(), w, h);
  // Each plane of the P3 image is wrapped as a one-channel view sharing the P3 step, so it can be
  // filled.
  for (int p = 0; p < 3; ++p) fillPattern(PIMG<float>{src->data[p], src->step, w, h}, 1000);
  // The current OpenMP thread count is saved and restored after timing. The run is timed on one
  // thread, and later benchmarks keep their thread count.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  guassFilter(src.get(), dst.get(), 2.0f);  // warm-up: first touch of the destination
  for (auto _ : state) {
    guassFilter(src.get(), dst.get(), 2.0f);
    benchmark::DoNotOptimize(dst->data[0]);
  }
  omp_set_num_threads(threads);
  qvbench::reportMegapixels(state, w, h);
}

// The same filter with the caller's work plane: the filtering alone, without guassFilter's fresh work image.
void gaussVarLenPlanes(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<float>> src, dst;
  ScopedImg<PIMG<float>> work;
  allocImg3_32f(src.get(), w, h);
  allocImg3_32f(dst.get(), w, h);
  allocImg_32f(work.get(), w, h);
  for (int p = 0; p < 3; ++p) fillPattern(PIMG<float>{src->data[p], src->step, w, h}, 1000);
  gaussVarLen_P3(src.get(), dst.get(), 2.0f, work.get());  // warm-up: first touch of the pages
  for (auto _ : state) {
    gaussVarLen_P3(src.get(), dst.get(), 2.0f, work.get());
    benchmark::DoNotOptimize(dst->data[0]);
  }
  qvbench::reportMegapixels(state, w, h);
}

// VGA and 1920 x 1080 sizes, reported in milliseconds.
BENCHMARK(gauss9_16sPlane)->Name("Gauss/gauss9/16s_C1/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(gauss9_16sPlane)->Name("Gauss/gauss9/16s_C1/2MP")->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(guassFilterPlanes)->Name("Gauss/guassFilter/32f_P3/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(guassFilterPlanes)->Name("Gauss/guassFilter/32f_P3/2MP")->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(gaussVarLenPlanes)
    ->Name("Gauss/gaussVarLen_P3/32f_P3/2MP")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Benchmarks the phase filters on single 8-bit and 16-bit planes, on a three-plane 8-bit image,
 * and the phase average on one 8-bit plane. Each benchmark allocates a source and destination of
 * the size given by its Args, fills the source with a deterministic pattern, and makes one untimed
 * call before the timed loop. Throughput is reported per source megapixel, with the four-phase
 * runs counting the width four times.
 */
#include <benchmark/benchmark.h>

#include "bench/support/report.h"
#include "rklib/src/multiframe/phase_filters.h"

using namespace rklib;

namespace {

// Sample values are (x * 7919 + y * 104729) % modulus + offset; for example x = 1, y = 0 gives 239
// with modulus 256 and offset 0, and -22081 with modulus 60000 and offset -30000.
template <class T>
void fillPattern(const PIMG<T>& img, int modulus, int offset) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.row(y)[x] = static_cast<T>((x * 7919 + y * 104729) % modulus + offset);
}

// The four phases of one plane per iteration; throughput counts source pixels once per phase.
template <class T>
void phaseFilterPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<T>> src, dst;
  allocImg(src.get(), makeSize(w, h));
  allocImg(dst.get(), makeSize(w, h));
  // 8-bit planes take the whole 0..255 range, while 16-bit planes take -30000..29999, which stays
  // inside the range of short.
  fillPattern(*src, sizeof(T) == 1 ? 256 : 60000, sizeof(T) == 1 ? 0 : -30000);
  // The if constexpr depends on T, so each instantiation compiles only the entry point for its own
  // sample type.
  const auto filter = [&](int dx, int dy) {
    if constexpr (sizeof(T) == 1)
      return phaseFilter_8uC1(src.get(), dst.get(), dx, dy);
    else
      return phaseFilter_16sC1(src.get(), dst.get(), dx, dy);
  };
  filter(0, 0);  // warm-up: first touch of the pages
  for (auto _ : state) {
    // p % 2 and p / 2 step through the phases (0,0), (1,0), (0,1) and (1,1).
    for (int p = 0; p < 4; ++p) benchmark::DoNotOptimize(filter(p % 2, p / 2));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, 4 * w, h);
}

void phaseFilterPlanes8u(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<unsigned char>> src, dst;
  allocImg3_8u(src.get(), w, h);
  allocImg3_8u(dst.get(), w, h);
  // Each plane is wrapped as a single-plane view that shares the image's step, so the fill writes
  // straight into src's storage.
  for (int p = 0; p < 3; ++p) fillPattern(PIMG<unsigned char>{src->data[p], src->step, w, h}, 256, 0);
  // An untimed call on phase (1,1), the same phase the loop times.
  phaseFilter_8uC3(src.get(), dst.get(), 1, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phaseFilter_8uC3(src.get(), dst.get(), 1, 1));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

void phaseAveragePlane8u(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<unsigned char>> src, dst;
  allocImg_8u(src.get(), w, h);
  allocImg_8u(dst.get(), w, h);
  fillPattern(*src, 256, 0);
  phaseAverage_8uC1(src.get(), dst.get(), 1, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phaseAverage_8uC1(src.get(), dst.get(), 1, 1));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(phaseFilterPlane<unsigned char>)
    ->Name("PhaseFilter/fourPhases/8u_C1/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(phaseFilterPlane<unsigned char>)
    ->Name("PhaseFilter/fourPhases/8u_C1/2MP")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(phaseFilterPlane<short>)
    ->Name("PhaseFilter/fourPhases/16s_C1/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(phaseFilterPlane<short>)
    ->Name("PhaseFilter/fourPhases/16s_C1/2MP")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(phaseFilterPlanes8u)
    ->Name("PhaseFilter/phase11/8u_C3/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(phaseAveragePlane8u)
    ->Name("PhaseAverage/phase11/8u_C1/720x576")
    ->Args({720, 576})
    ->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Times UnsharpMask on one synthetic plane, 8-bit and 16-bit, in place. range(0) and range(1) give
 * the size, and range(2) goes to apply_8u or apply_16s as its last argument, so every timed call
 * filters what the previous one left.
 */
#include <benchmark/benchmark.h>

#include "bench/support/report.h"
#include "rklib/src/multiframe/unsharp_mask.h"

using namespace rklib;

namespace {

template <class T>
void unsharpPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int wide = static_cast<int>(state.range(2));
  ScopedImg<PIMG<T>> frame;
  allocImg(frame.get(), makeSize(w, h));
  // The values (x * 7919 + y * 104729) % 200 + 20 stay in 20..219, which fits both sample types;
  // at (1, 0) the value is 7919 % 200 + 20 = 139.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame->row(y)[x] = static_cast<T>((x * 7919 + y * 104729) % 200 + 20);
  UnsharpMask mask;
  const auto apply = [&] {
    if constexpr (sizeof(T) == 1)
      mask.apply_8u(frame.get(), 1.5f, wide);
    else
      mask.apply_16s(frame.get(), 1.5f, wide);
  };
  apply();  // warm-up: the scratch images
  for (auto _ : state) {
    apply();
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(unsharpPlane<unsigned char>)
    ->Name("UnsharpMask/gauss3x3/8u_C1/720x576")
    ->Args({720, 576, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unsharpPlane<unsigned char>)
    ->Name("UnsharpMask/gauss5x5/8u_C1/720x576")
    ->Args({720, 576, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(unsharpPlane<short>)
    ->Name("UnsharpMask/gauss3x3/16s_C1/720x576")
    ->Args({720, 576, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

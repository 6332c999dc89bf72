// Thresholds on one thread at 720x576, in place; "_ref" runs the scalar reference kernels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/threshold/threshold.h"

namespace {

template <class T, bool Reference>
void thresholdAbove(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<T> a(w, h, 1);
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    // Source and destination are the same region, so after the first pass each iteration works on
    // the previous pass's output; T(100) fits both 8u and 16s.
    if (prim::thresholdAbove(a.region(), a.step(), a.region(), a.step(), prim::Size{w, h}, T(100)) != prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(a.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// Only the 8u kernel has a reference run; 16s is timed vectorised alone.
BENCHMARK(thresholdAbove<std::uint8_t, false>)->Name("Threshold/above/8u_C1IR/720x576")->Args({720, 576});
BENCHMARK(thresholdAbove<std::uint8_t, true>)->Name("Threshold/above_ref/8u_C1IR/720x576")->Args({720, 576});
BENCHMARK(thresholdAbove<std::int16_t, false>)->Name("Threshold/above/16s_C1IR/720x576")->Args({720, 576});

}  // namespace

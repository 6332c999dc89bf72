// L1 norm of a difference on one thread: a motion-search block of 672x528 (a PAL frame less its margins);
// "_ref" runs the scalar reference kernel.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/stats/norm.h"

namespace {

template <class T, bool Reference>
void normDiffL1(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<T> a(w, h, 1), b(w, h, 2);
  qvbench::KernelChoice choice(Reference);
  double r = 0;
  for (auto _ : state) {
    if (prim::normDiffL1(a.region(), a.step(), b.region(), b.step(), prim::Size{w, h}, &r) != prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(normDiffL1<std::uint8_t, false>)->Name("Stats/normDiffL1/8u_C1/672x528")->Args({672, 528});
BENCHMARK(normDiffL1<std::uint8_t, true>)->Name("Stats/normDiffL1_ref/8u_C1/672x528")->Args({672, 528});
BENCHMARK(normDiffL1<std::int16_t, false>)->Name("Stats/normDiffL1/16s_C1/672x528")->Args({672, 528});
BENCHMARK(normDiffL1<std::int16_t, true>)->Name("Stats/normDiffL1_ref/16s_C1/672x528")->Args({672, 528});

}  // namespace

// Multiply-accumulate into a float image on one thread at 720x576; "_ref" runs the scalar reference kernel.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/arith/accumulate.h"

namespace {

// S is the sample type of both factors, while the accumulator stays float, so the 8u32f and 32f
// variants differ only in what is read.
template <class S, bool Reference>
void addProduct(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<S> a(w, h, 1), b(w, h, 2);
  qvbench::PrimFrame<float> acc(w, h, 3);
  // choice is kept alive across the whole timed loop and is not referenced again, so its lifetime
  // alone sets the kernel for every iteration.
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    // acc is both read and written on each call, so it keeps accumulating across iterations; a
    // status other than kOk marks the run with an error.
    if (prim::addProduct(a.region(), a.step(), b.region(), b.step(), acc.region(), acc.step(), prim::Size{w, h}) !=
        prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(acc.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// Args supply the 720x576 size as range(0) and range(1).
BENCHMARK(addProduct<std::uint8_t, false>)->Name("Arith/addProduct/8u32f_C1/720x576")->Args({720, 576});
BENCHMARK(addProduct<std::uint8_t, true>)->Name("Arith/addProduct_ref/8u32f_C1/720x576")->Args({720, 576});
BENCHMARK(addProduct<float, false>)->Name("Arith/addProduct/32f_C1/720x576")->Args({720, 576});

}  // namespace

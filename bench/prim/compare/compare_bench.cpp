// Compare into a mask and masked copy on one thread at 720x576; "_ref" runs the scalar reference kernels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/compare/compare.h"

namespace {

template <class T, bool Reference>
void compareAndCopy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<T> a(w, h, 1), b(w, h, 2), d(w, h, 3);
  // The mask is always 8-bit, whatever T is, and gets its own fourth frame.
  qvbench::PrimFrame<std::uint8_t> mask(w, h, 4);
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    const prim::Size size{w, h};
    // compare writes the mask that copyMasked then reads, so both steps are timed together as one
    // iteration.
    prim::Status s =
        prim::compare(a.region(), a.step(), b.region(), b.step(), mask.region(), mask.step(), size, prim::CmpOp::kLess);
    // The copy runs only when compare succeeded, so a refusal by compare is not hidden by a later
    // kOk from the copy.
    if (s == prim::kOk)
      s = prim::copyMasked(a.region(), a.step(), d.region(), d.step(), size, mask.region(), mask.step());
    if (s != prim::kOk) state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  // The megapixel rate counts one pass over w x h for the compare and copy pair together.
  qvbench::reportMegapixels(state, w, h);
}

// Each type has a vectorised run and a reference run, four benchmarks in all.
BENCHMARK(compareAndCopy<std::uint8_t, false>)->Name("Compare/compare_copyMasked/8u_C1/720x576")->Args({720, 576});
BENCHMARK(compareAndCopy<std::uint8_t, true>)->Name("Compare/compare_copyMasked_ref/8u_C1/720x576")->Args({720, 576});
BENCHMARK(compareAndCopy<std::int16_t, false>)->Name("Compare/compare_copyMasked/16s_C1/720x576")->Args({720, 576});
BENCHMARK(compareAndCopy<std::int16_t, true>)->Name("Compare/compare_copyMasked_ref/16s_C1/720x576")->Args({720, 576});

}  // namespace

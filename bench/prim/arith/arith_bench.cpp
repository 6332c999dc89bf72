// Integer operations with a constant on one thread at 720x576; "_ref" runs the scalar reference kernels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/arith/arith.h"

namespace {

// Mul chooses mulC or subC at compile time; the constant and the final argument of either call
// come from range(2) and range(3), so one template covers every registration below.
template <class T, bool Mul, bool Reference>
void withConstant(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // k is the constant operand and sf the last argument of the call; for example Args {720, 576,
  // 256, 5} give k = 256 and sf = 5, matching the name "mulC_256_sf5".
  const int k = static_cast<int>(state.range(2)), sf = static_cast<int>(state.range(3));
  qvbench::PrimFrame<T> a(w, h, 1), d(w, h, 3);
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    const prim::Size size{w, h};
    // Both calls pass 1 before sf, so only k and sf change between registrations.
    const prim::Status s = Mul ? prim::mulC(a.region(), a.step(), k, d.region(), d.step(), size, 1, sf)
                               : prim::subC(a.region(), a.step(), k, d.region(), d.step(), size, 1, sf);
    if (s != prim::kOk) state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// Each mulC 256 case is paired with its reference run for the same type.
BENCHMARK(withConstant<std::uint8_t, true, false>)->Name("Arith/mulC_256_sf5/8u_C1/720x576")->Args({720, 576, 256, 5});
BENCHMARK(withConstant<std::uint8_t, true, true>)
    ->Name("Arith/mulC_256_sf5_ref/8u_C1/720x576")
    ->Args({720, 576, 256, 5});
BENCHMARK(withConstant<std::int16_t, true, false>)->Name("Arith/mulC_256_sf5/16s_C1/720x576")->Args({720, 576, 256, 5});
BENCHMARK(withConstant<std::int16_t, true, true>)
    ->Name("Arith/mulC_256_sf5_ref/16s_C1/720x576")
    ->Args({720, 576, 256, 5});
// The constant 48 with sf 6 is timed only on the vectorised 8u kernel, with no reference
// counterpart.
BENCHMARK(withConstant<std::uint8_t, true, false>)->Name("Arith/mulC_48_sf6/8u_C1/720x576")->Args({720, 576, 48, 6});
// subC uses k = 7 and sf = 2; its name shows sf but not the constant.
BENCHMARK(withConstant<std::uint8_t, false, false>)->Name("Arith/subC_sf2/8u_C1/720x576")->Args({720, 576, 7, 2});
BENCHMARK(withConstant<std::uint8_t, false, true>)->Name("Arith/subC_sf2_ref/8u_C1/720x576")->Args({720, 576, 7, 2});

}  // namespace

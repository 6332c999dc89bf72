// Two-image sums and differences on one thread at 720x576; "_ref" runs the scalar reference kernels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/arith/add_sub.h"

namespace {

// The add and sub cases differ in their final argument, 1 and 0, which the registered names carry
// as sf1 and sf0.
enum class Op { kAddHalf, kSub, kAbsDiff };

template <class T, Op O, bool Reference>
void twoImages(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // The destination is a third frame rather than one of the inputs, so these runs are never in
  // place.
  qvbench::PrimFrame<T> a(w, h, 1), b(w, h, 2), d(w, h, 3);
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    const prim::Size size{w, h};
    prim::Status s = prim::kOk;
    // O is fixed for each instantiation, so exactly one of the three calls runs; s starts at kOk
    // so the check below works for whichever call was taken.
    if (O == Op::kAddHalf) s = prim::add(a.region(), a.step(), b.region(), b.step(), d.region(), d.step(), size, 1, 1);
    if (O == Op::kSub) s = prim::sub(a.region(), a.step(), b.region(), b.step(), d.region(), d.step(), size, 1, 0);
    if (O == Op::kAbsDiff) s = prim::absDiff(a.region(), a.step(), b.region(), b.step(), d.region(), d.step(), size);
    if (s != prim::kOk) state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// Registers a vectorised and a reference pair per type and operation; literal concatenation builds
// the names, e.g. "Arith/add_sf1/8u_C1/720x576" and "Arith/add_sf1_ref/8u_C1/720x576".
#define QV_BENCH(T, tname, O, oname)                                                                     \
  BENCHMARK(twoImages<T, Op::O, false>)->Name("Arith/" oname "/" tname "_C1/720x576")->Args({720, 576}); \
  BENCHMARK(twoImages<T, Op::O, true>)->Name("Arith/" oname "_ref/" tname "_C1/720x576")->Args({720, 576});

// Six pairs, 8u and 16s for each of the three operations, twelve benchmarks in all.
QV_BENCH(std::uint8_t, "8u", kAddHalf, "add_sf1")
QV_BENCH(std::int16_t, "16s", kAddHalf, "add_sf1")
QV_BENCH(std::uint8_t, "8u", kSub, "sub_sf0")
QV_BENCH(std::int16_t, "16s", kSub, "sub_sf0")
QV_BENCH(std::uint8_t, "8u", kAbsDiff, "absDiff")
QV_BENCH(std::int16_t, "16s", kAbsDiff, "absDiff")

}  // namespace

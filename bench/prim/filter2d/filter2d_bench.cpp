// The two-dimensional filters on one thread at 720x576 (a PAL frame) and 2 MP. The "_ref" variants run the scalar
// reference kernels, for the gain of the vectorised loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/filter2d/filter2d.h"

namespace {

template <class T>
using Frame = qvbench::PrimFrame<T>;

// The 49 coefficients sum to 1024, the divisor passed with them to filter2D, and the table reads
// the same from either end.
const std::int32_t kPhase00[49] = {0,   0,   1,  2,  1,   0,   0,   0,   2,   -6,  -23, -6, 2,  0,   1,   -6,  -18,
                                   122, -18, -6, 1,  2,   -23, 122, 724, 122, -23, 2,   1,  -6, -18, 122, -18, -6,
                                   1,   0,   2,  -6, -23, -6,  2,   0,   0,   0,   1,   2,  1,  0,   0};
// The 36 coefficients of this 6x6 kernel sum to 1028, which is the divisor passed with them.
const std::int32_t kPhase11[36] = {0, 2,   5,   5,   2,   0, 2, -12, -42, -42, -12, 2, 5, -42, 339, 339, -42, 5,
                                   5, -42, 339, 339, -42, 5, 2, -12, -42, -42, -12, 2, 0, 2,   5,   5,   2,   0};

enum class Kind { kGauss3, kGauss5, kBox3, kBox5, kPhase00, kPhase11 };

template <class T, Kind K, bool Reference>
void filter(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // These frames are built without the third constructor argument that the other benchmarks pass.
  Frame<T> src(w, h), dst(w, h);
  qvbench::KernelChoice choice(Reference);
  for (auto _ : state) {
    prim::Status s = prim::kOk;
    const prim::Size size{w, h};
    // K is a template constant, so each instantiation takes one fixed case; s starts at kOk so the
    // check after the switch holds for any case.
    switch (K) {
      case Kind::kGauss3:
        s = prim::filterGauss3x3(src.region(), src.step(), dst.region(), dst.step(), size);
        break;
      case Kind::kGauss5:
        s = prim::filterGauss5x5(src.region(), src.step(), dst.region(), dst.step(), size);
        break;
      case Kind::kBox3:
        // The box cases differ from each other only in the mask Size given as the last argument.
        s = prim::filterBox(src.region(), src.step(), dst.region(), dst.step(), size, prim::Size{3, 3});
        break;
      case Kind::kBox5:
        s = prim::filterBox(src.region(), src.step(), dst.region(), dst.step(), size, prim::Size{5, 5});
        break;
      case Kind::kPhase00:
        // Both filter2D cases pass the same 3, 3 pair whether the kernel is 7x7 or 6x6, followed
        // by the coefficient sum as divisor.
        s = prim::filter2D(src.region(), src.step(), dst.region(), dst.step(), size, kPhase00, prim::Size{7, 7}, 3, 3,
                           1024);
        break;
      case Kind::kPhase11:
        s = prim::filter2D(src.region(), src.step(), dst.region(), dst.step(), size, kPhase11, prim::Size{6, 6}, 3, 3,
                           1028);
        break;
    }
    // A refusal marks the run with an error instead of timing a call that did nothing.
    if (s != prim::kOk) state.SkipWithError("filter refused its arguments");
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// Each use registers three benchmarks: the vectorised kernel at 720x576 and at 1920x1080, and the
// reference kernel at 720x576 only.
#define QV_FILTER_BENCH(T, tname, K, kname)                                                                \
  BENCHMARK(filter<T, Kind::K, false>)->Name("Filter2d/" kname "/" tname "_C1/720x576")->Args({720, 576}); \
  BENCHMARK(filter<T, Kind::K, false>)->Name("Filter2d/" kname "/" tname "_C1/2MP")->Args({1920, 1080});   \
  BENCHMARK(filter<T, Kind::K, true>)->Name("Filter2d/" kname "_ref/" tname "_C1/720x576")->Args({720, 576});

// Eleven uses give 33 benchmarks; the 3x3 box filter is registered for 8u only.
QV_FILTER_BENCH(std::uint8_t, "8u", kGauss3, "gauss3x3")
QV_FILTER_BENCH(std::int16_t, "16s", kGauss3, "gauss3x3")
QV_FILTER_BENCH(std::uint8_t, "8u", kGauss5, "gauss5x5")
QV_FILTER_BENCH(std::int16_t, "16s", kGauss5, "gauss5x5")
QV_FILTER_BENCH(std::uint8_t, "8u", kBox3, "box3x3")
QV_FILTER_BENCH(std::uint8_t, "8u", kBox5, "box5x5")
QV_FILTER_BENCH(std::int16_t, "16s", kBox5, "box5x5")
QV_FILTER_BENCH(std::uint8_t, "8u", kPhase00, "filter2D_7x7_1024")
QV_FILTER_BENCH(std::int16_t, "16s", kPhase00, "filter2D_7x7_1024")
QV_FILTER_BENCH(std::uint8_t, "8u", kPhase11, "filter2D_6x6_1028")
QV_FILTER_BENCH(std::int16_t, "16s", kPhase11, "filter2D_6x6_1028")

}  // namespace

// Lookups on one thread at 720x576.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/prim_frame.h"
#include "bench/support/report.h"
#include "prim/lut/lut.h"

namespace {

// The table maps each byte i to 255 - i, so 0 becomes 255 and 200 becomes 55.
void byteLookup(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<std::uint8_t> a(w, h, 1), d(w, h, 2);
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  for (auto _ : state) {
    if (prim::lookup(a.region(), a.step(), d.region(), d.step(), prim::Size{w, h}, table) != prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// The 13 knots of the Gaussian weight curve (strength 100 on 16-bit costs, float costs on 0..250).
const int kLevels16[13] = {0, 15, 25, 50, 100, 125, 150, 175, 200, 225, 300, 500, 32767};
// kValues16 is kValues32 scaled by 32767: at level 100, 0.36788 x 32767 is about 12054, and at 50,
// 0.7788 x 32767 is about 25519.
const int kValues16[13] = {32767, 32038, 30782, 25519, 12054, 6868, 3454, 1533, 600, 207, 4, 0, 0};
// The last knot, 1e30f, stands far above the 0..250 costs, so those inputs all fall before it; its
// value, 1e-30f, ends the curve just above zero.
const float kLevels32[13] = {0, 15, 25, 50, 100, 125, 150, 175, 200, 225, 300, 500, 1e30f};
const float kValues32[13] = {1,         0.97775f,  0.93941f,   0.7788f,     0.36788f,    0.20961f, 0.1054f,
                             0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1e-30f};

// The count 13 passed to lookupLinear must equal the length of the level and value arrays.
void curve16s(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Input and output are separate frames, so each iteration reads the same input.
  qvbench::PrimFrame<std::int16_t> a(w, h, 1), d(w, h, 2);
  for (auto _ : state) {
    if (prim::lookupLinear(a.region(), a.step(), d.region(), d.step(), prim::Size{w, h}, kLevels16, kValues16, 13) !=
        prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// The float variant has the same shape as curve16s, with the float tables in place of the integer
// ones.
void curve32f(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  qvbench::PrimFrame<float> a(w, h, 1), d(w, h, 2);
  for (auto _ : state) {
    if (prim::lookupLinear(a.region(), a.step(), d.region(), d.step(), prim::Size{w, h}, kLevels32, kValues32, 13) !=
        prim::kOk)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(d.pixels.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

// None of these runs uses KernelChoice, so there are no "_ref" variants here.
BENCHMARK(byteLookup)->Name("Lut/lookup/8u_C1/720x576")->Args({720, 576});
BENCHMARK(curve16s)->Name("Lut/lookupLinear_13/16s_C1/720x576")->Args({720, 576});
BENCHMARK(curve32f)->Name("Lut/lookupLinear_13/32f_C1/720x576")->Args({720, 576});

}  // namespace

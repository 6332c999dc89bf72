/*
 * Times colour-space round trips at 720 x 576: RGB to YCbCr and back on float planes, RGB
 * interleaved to YUV planes and back, and RGB to YCbCr and back in place on 16-bit four-channel
 * pixels. Each benchmark allocates and fills its images once. It converts forward then back in the
 * timed loop, so the data returns near its start each iteration and the workload stays stable.
 */
#include <benchmark/benchmark.h>

#include "bench/support/report.h"
#include "rklib/src/colour/colour.h"

using namespace rklib;

namespace {

void rgbToYCbCrPlanes(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<float>> p;
  allocImg3_32f(p.get(), w, h);
  // The fill is checked: on failure the benchmark is skipped before any timing.
  if (setImg_32f_P3(0.25f, p.get()) != prim::kOk) {
    state.SkipWithError("fill failed");
    return;
  }
  for (auto _ : state) {
    // Both conversions run in place on p.
    RGB2YCbCr_32f_P3(p.get(), 0.f, 1.f);
    YCbCr2RGB_32f_P3(p.get(), 0.f, 1.f);
    benchmark::DoNotOptimize(p->data[0]);
  }
  // Each iteration makes two conversions of w x h, so it is counted as 2w x h pixels.
  qvbench::reportMegapixels(state, 2 * w, h);  // both directions
}

void rgbToYuvRect(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<float>> rgb;
  allocImg(rgb.get(), makeSize(w, h), 3);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) rgb->row(y)[i] = static_cast<float>((i * 7 + y) % 255);
  ScopedImg<PIMG3<float>> yuv;
  allocImg3_32f(yuv.get(), w, h);
  // A rectangle of the whole image, so both conversions cover every pixel.
  const ImgRect whole{0, 0, w, h};
  for (auto _ : state) {
    RGB2YUV_32f_C3P3R(rgb.get(), yuv.get(), whole);
    YUV2RGB_32f_P3C3R(yuv.get(), rgb.get(), whole);
    benchmark::DoNotOptimize(rgb->data);
  }
  qvbench::reportMegapixels(state, 2 * w, h);  // both directions
}

void ac4RoundTrip(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<unsigned short>> px;
  allocImg(px.get(), makeSize(w, h), 4);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 4 * w; ++i) px->row(y)[i] = static_cast<unsigned short>((i * 131 + y) % 32768);
  for (auto _ : state) {
    // Both calls work in place on px through its data pointer and row step.
    RGB2YCbCr_16u_AC4(px->data, px->step, w, h);
    YCbCr2RGB_16u_AC4(px->data, px->step, w, h);
    benchmark::DoNotOptimize(px->data);
  }
  qvbench::reportMegapixels(state, 2 * w, h);  // both directions
}

BENCHMARK(rgbToYCbCrPlanes)->Name("Colour/ycbcr_roundtrip/32f_P3/720x576")->Args({720, 576});
BENCHMARK(rgbToYuvRect)->Name("Colour/yuv_roundtrip/32f_C3P3/720x576")->Args({720, 576});
BENCHMARK(ac4RoundTrip)->Name("Colour/ycbcr_roundtrip/16u_AC4/720x576")->Args({720, 576});

}  // namespace

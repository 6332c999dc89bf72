/*
 * Times the single-scale oriented denoisers in place on 16-bit pictures from qvbench::fillPicture,
 * with three planes or one, and times orientedResponses on a 1920 x 1080 float plane. Each
 * denoiser gets one untimed call first, so the timed iterations start from already filtered data,
 * and every benchmark reports rates for the full w x h.
 */
#include <benchmark/benchmark.h>

#include "bench/rklib/oriented/oriented_picture.h"
#include "bench/support/report.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/oriented/tdwl_1s.h"

using namespace rklib;

namespace {

using qvbench::reportMegapixels;

using qvbench::fillPicture;

void denoiseRgb8(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<short>> img;
  allocImg3_16s(img.get(), w, h);
  for (int p = 0; p < 3; ++p) fillPicture(img->data[p], img->step, w, h, p);
  // sigma has two entries, and noise and scale have three each, matching the image's plane count;
  // the last argument, 8, is the figure the registered names show as tdwldn8, as 4 is for
  // denoisePlane4.
  const float sigma[2] = {2.0f, 2.0f}, noise[3] = {300, 200, 200}, scale[3] = {3, 3, 3};
  tdwldn_16sRGB_P3IR(img.get(), sigma, 0, noise, scale, 1.2f, 0.1f, 8);  // warm-up
  for (auto _ : state) benchmark::DoNotOptimize(tdwldn_16sRGB_P3IR(img.get(), sigma, 0, noise, scale, 1.2f, 0.1f, 8));
  reportMegapixels(state, w, h);
}
BENCHMARK(denoiseRgb8)->Name("Tdwl1s/tdwldn8/16s_P3/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(denoiseRgb8)->Name("Tdwl1s/tdwldn8/16s_P3/2MP")->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void denoisePlane4(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<short>> img;
  allocImg_16s(img.get(), w, h);
  fillPicture(img->data, img->step, w, h, 0);
  const float sigma[2] = {2.0f, 2.0f};
  tdwldn_16s_C1IR(img.get(), sigma, 0, 300.0f, 3.0f, 1.0f, 0.1f, 4);
  for (auto _ : state) benchmark::DoNotOptimize(tdwldn_16s_C1IR(img.get(), sigma, 0, 300.0f, 3.0f, 1.0f, 0.1f, 4));
  reportMegapixels(state, w, h);
}
BENCHMARK(denoisePlane4)->Name("Tdwl1s/tdwldn4/16s_C1/2MP")->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// One even/odd pair of the 8-bank over a float plane: the kernel every oriented routine spends its time in.
void responsesPair(benchmark::State& state) {
  const int w = 1920, h = 1080;
  ScopedImg<PIMG<float>> src, even, odd;
  allocImg_32f(src.get(), w, h);
  allocImg_32f(even.get(), w, h);
  allocImg_32f(odd.get(), w, h);
  fillPicture(src->data, src->step, w, h, 0);
  // range(0) picks the bank; the registration runs 4 and 8.
  const rklib::OrientedBank& bank = *rklib::orientedBank(static_cast<int>(state.range(0)));
  // The rect keeps an 8-sample border on every side, so it covers 1904 x 1064 = 2,025,856 samples,
  // yet the rate is reported for all 1920 x 1080 = 2,073,600.
  const ImgRect rect{8, 8, w - 16, h - 16};
  for (auto _ : state) {
    rklib::orientedResponses(bank, 1, *src, even.get(), odd.get(), rect);
    benchmark::DoNotOptimize(even->data);
  }
  reportMegapixels(state, w, h);
}
BENCHMARK(responsesPair)->Name("Tdwl1s/orientedResponses/32f_C1/2MP")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Times the four-scale oriented denoisers in place on qvbench::fillPicture pictures: three float
 * planes, three 16-bit planes and one 16-bit plane. Each gets one untimed call before the loop,
 * and all three share the noise, scale and gain arrays below.
 */
#include <benchmark/benchmark.h>

#include "bench/rklib/oriented/oriented_picture.h"
#include "bench/support/report.h"
#include "rklib/src/oriented/tdwl_4scale.h"

using namespace rklib;

namespace {

using qvbench::fillPicture;

// Twelve entries in four runs of three, falling from 300, 200, 200 to 150, 80, 80; kScale has
// twelve entries and kMaxGain four, and the single-plane routine gets the same twelve-entry arrays
// as the three-plane ones.
const float kNoise[12] = {300, 200, 200, 250, 150, 150, 200, 100, 100, 150, 80, 80};
const float kScale[12] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
const float kMaxGain[4] = {1.0f, 1.1f, 1.2f, 1.0f};

void floatRgb(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // range(2) is passed as the count before the final 4; the registrations use 4 and 8, matching
  // tdwldn4scale4 and tdwldn4scale8 in their names.
  const int n = static_cast<int>(state.range(2));
  ScopedImg<PIMG3<float>> img;
  allocImg3_32f(img.get(), w, h);
  for (int p = 0; p < 3; ++p) fillPicture(img->data[p], img->step, w, h, p);
  tdwldn4scale_32fRGB_P3IR(img.get(), kNoise, kScale, kMaxGain, 0.1f, n, 4);
  for (auto _ : state) benchmark::DoNotOptimize(tdwldn4scale_32fRGB_P3IR(img.get(), kNoise, kScale, kMaxGain, 0.1f, n, 4));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(floatRgb)->Name("Tdwl4scale/tdwldn4scale4/32f_P3/VGA")->Args({640, 480, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(floatRgb)->Name("Tdwl4scale/tdwldn4scale8/32f_P3/VGA")->Args({640, 480, 8})->Unit(benchmark::kMillisecond);

void shortRgb(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<short>> img;
  allocImg3_16s(img.get(), w, h);
  for (int p = 0; p < 3; ++p) fillPicture(img->data[p], img->step, w, h, p);
  // The 16-bit call takes a 0 after the image, which the float call does not, and fixes both
  // trailing counts at 4.
  tdwldn4scale_16sRGB_P3IR(img.get(), 0, kNoise, kScale, kMaxGain, 0.1f, 4, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(tdwldn4scale_16sRGB_P3IR(img.get(), 0, kNoise, kScale, kMaxGain, 0.1f, 4, 4));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(shortRgb)->Name("Tdwl4scale/tdwldn4scale4/16s_P3/VGA")->Args({640, 480})->Unit(benchmark::kMillisecond);

void shortPlane(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG<short>> img;
  allocImg_16s(img.get(), w, h);
  fillPicture(img->data, img->step, w, h, 0);
  tdwldn4scale_16s_C1IR(img.get(), 0, kNoise, kScale, kMaxGain, 0.1f, 4, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(tdwldn4scale_16s_C1IR(img.get(), 0, kNoise, kScale, kMaxGain, 0.1f, 4, 4));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(shortPlane)->Name("Tdwl4scale/tdwldn4scale4/16s_C1/2MP")->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

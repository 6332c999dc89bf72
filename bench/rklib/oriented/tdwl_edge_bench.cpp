/*
 * Times the oriented edge routines in place on qvbench::fillPicture pictures: tdwledge and
 * tdwledgeAccent on a 1920 x 1080 plane, and tdwledge on three 640 x 480 planes. Each runs once
 * untimed first, and all three share the weights and sigma below.
 */
#include <benchmark/benchmark.h>

#include "bench/rklib/oriented/oriented_picture.h"
#include "bench/support/report.h"
#include "rklib/src/oriented/tdwl_edge.h"

using namespace rklib;

namespace {

using qvbench::fillPicture;

// Eight entries alternating 1.0 and 0.8; the same array goes to all three routines.
const float kWeights[8] = {1.0f, 0.8f, 1.0f, 0.8f, 1.0f, 0.8f, 1.0f, 0.8f};
const float kSigma[2] = {2.0f, 2.0f};

void edgePlane(benchmark::State& state) {
  // n comes from range(0), registered as 4 and 8, and is the last argument of tdwledge.
  const int w = 1920, h = 1080, n = static_cast<int>(state.range(0));
  ScopedImg<PIMG<short>> img;
  allocImg_16s(img.get(), w, h);
  fillPicture(img->data, img->step, w, h, 0);
  tdwledge_16s_C1IR(img.get(), kSigma, 0, 200.0f, 1.0f, 0.5f, kWeights, 0.1f, n);
  for (auto _ : state)
    benchmark::DoNotOptimize(tdwledge_16s_C1IR(img.get(), kSigma, 0, 200.0f, 1.0f, 0.5f, kWeights, 0.1f, n));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(edgePlane)->Name("TdwlEdge/tdwledge/16s_C1/2MP")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void accentPlane(benchmark::State& state) {
  const int w = 1920, h = 1080;
  ScopedImg<PIMG<short>> img;
  allocImg_16s(img.get(), w, h);
  fillPicture(img->data, img->step, w, h, 0);
  tdwledgeAccent_16s_C1IR(img.get(), kSigma, 0, 2, 200.0f, 1.0f, kWeights, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(tdwledgeAccent_16s_C1IR(img.get(), kSigma, 0, 2, 200.0f, 1.0f, kWeights, 8));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(accentPlane)->Name("TdwlEdge/tdwledgeAccent8/16s_C1/2MP")->Unit(benchmark::kMillisecond);

void edgeRgb(benchmark::State& state) {
  const int w = 640, h = 480;
  ScopedImg<PIMG3<short>> img;
  allocImg3_16s(img.get(), w, h);
  for (int p = 0; p < 3; ++p) fillPicture(img->data[p], img->step, w, h, p);
  // Three entries each, one for each plane the P3 call receives; the trailing 8 matches tdwledge8
  // in the name.
  const float noise[3] = {200, 150, 150}, scale[3] = {2, 2, 2};
  tdwledge_16sRGB_P3IR(img.get(), kSigma, 0, noise, scale, 1.0f, 0.5f, kWeights, 0.1f, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(tdwledge_16sRGB_P3IR(img.get(), kSigma, 0, noise, scale, 1.0f, 0.5f, kWeights, 0.1f, 8));
  qvbench::reportMegapixels(state, w, h);
}
BENCHMARK(edgeRgb)->Name("TdwlEdge/tdwledge8/16s_P3/VGA")->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/report.h"
#include "rklib/src/multiframe/sr_7luma.h"

using namespace rklib;

namespace {

// Seven 720 x 576 frames of a textured scene panning by (1, 2) samples per frame, enlarged with every phase refined
// and K = 4 (the frame-sequence entry's defaults are of this order). Throughput counts the centre frame's pixels.
void enlarge7Luma(benchmark::State& state) {
  const int w = 720, h = 576;
  std::vector<ScopedImg<PIMG3<unsigned char>>> owners(7);
  std::vector<PIMG3<unsigned char>> frames;
  for (int e = 0; e < 7; ++e) {
    allocImg3_8u(owners[e].get(), w, h);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double u = x - (e - 3) * 1.0, v = y - (e - 3) * 2.0;
          owners[e]->row(k, y)[x] = static_cast<unsigned char>(
              128 + 60 * std::sin(0.13 * u + k) * std::cos(0.09 * v) + 40 * std::sin(0.011 * (u * u + v * v) / 40));
        }
    frames.push_back(*owners[e]);
  }
  ScopedImg<PIMG3<unsigned char>> phases[4];
  for (auto& p : phases) allocImg3_8u(p.get(), w, h);
  const float strength[4] = {6, 6, 6, 6}, prior[4] = {0.3f, 0.3f, 0.3f, 0.3f};
  for (auto _ : state) {
    const int r = sr_2X_7YFrameYCbCr(frames.data(), 3, phases[0].get(), phases[1].get(), phases[2].get(),
                                     phases[3].get(), strength, prior, 4, 0);
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(enlarge7Luma)->Name("Sr2x/sevenLuma/8u_P3/720x576")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

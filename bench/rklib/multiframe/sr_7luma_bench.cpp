// The seven-luma-frame 2x kernel: its speed on one thread, and its luma PSNR on the synthetic pan of
// bench/support/synthetic_pan.h against Lanczos-3 and the phase filters alone, over the kernel's work region.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/synthetic_pan.h"
#include "rklib/src/multiframe/sr_7luma.h"

using namespace rklib;

namespace {

using u8 = unsigned char;

// ---- Speed: seven 720 x 576 frames of a textured scene panning by (1, 2) samples per frame, every phase refined,
// K = 4. Throughput counts the centre frame's pixels.
void enlarge7Luma(benchmark::State& state) {
  const int w = 720, h = 576;
  std::vector<ScopedImg<PIMG3<u8>>> owners(7);
  std::vector<PIMG3<u8>> frames;
  for (int e = 0; e < 7; ++e) {
    allocImg3_8u(owners[e].get(), w, h);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const double u = x - (e - 3) * 1.0, v = y - (e - 3) * 2.0;
          owners[e]->row(k, y)[x] = static_cast<u8>(128 + 60 * std::sin(0.13 * u + k) * std::cos(0.09 * v) +
                                                    40 * std::sin(0.011 * (u * u + v * v) / 40));
        }
    frames.push_back(*owners[e]);
  }
  ScopedImg<PIMG3<u8>> phases[4];
  for (auto& p : phases) allocImg3_8u(p.get(), w, h);
  const float strength[4] = {6, 6, 6, 6}, prior[4] = {0.3f, 0.3f, 0.3f, 0.3f};
  for (auto _ : state) {
    const int r = sr_2X_7YFrameYCbCr(frames.data(), 3, phases[0].get(), phases[1].get(), phases[2].get(),
                                     phases[3].get(), strength, prior, 4, 0);
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, w, h);
}

// ---- Quality.

struct Variant {
  const char* name = "";
  float strength = 0, prior = 0;
  int k = 0;
};

const int registered = [] {
  const std::vector<Variant> variants = {
      {"s2_prior0.1_K4", 2, 0.1f, 4},
      {"s4_prior0.1_K4", 4, 0.1f, 4},
      {"s4_prior1_K8", 4, 1.f, 8},
      {"s8_prior0.1_K4", 8, 0.1f, 4},
  };
  qvbench::registerPanQuality("sevenLuma", 3, kSr7YMarginX, kSr7YMarginY, variants,
                              [](const Variant& v, std::vector<PIMG3<u8>>& frames, qvbench::PanPhaseImages& phases) {
                                const float strength[4] = {v.strength, v.strength, v.strength, v.strength};
                                const float prior[4] = {v.prior, v.prior, v.prior, v.prior};
                                sr_2X_7YFrameYCbCr(frames.data(), 3, phases[0].get(), phases[1].get(), phases[2].get(),
                                                   phases[3].get(), strength, prior, v.k, 0);
                              });
  return 0;
}();

}  // namespace

BENCHMARK(enlarge7Luma)->Name("Sr2x/sevenLuma/8u_P3/720x576")->Unit(benchmark::kMillisecond)->MinTime(2.0);

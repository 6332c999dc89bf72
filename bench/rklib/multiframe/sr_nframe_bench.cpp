// The N-frame 2x kernels: their speed on one thread, and the luma PSNR of sr_2X_NFrameYCbCr on the synthetic pan of
// bench/support/synthetic_pan.h against Lanczos-3 and the phase filters alone, over the kernel's work region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/synthetic_pan.h"
#include "rklib/src/multiframe/sr_nframe.h"

using namespace rklib;

namespace {

using u8 = unsigned char;

// Arguments shared by both N-frame kernels. Each four-entry array repeats one value, and only the
// weighted kernel is given the two sigma arrays.
struct Params {
  float strength[4] = {4, 4, 4, 4};
  float lumaGain = 1.f;
  float prior[4] = {0.1f, 0.1f, 0.1f, 0.1f};
  float chromaWeight[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  int slots[2] = {3, 3};
  float balance[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float spatialSigma[4] = {1.2f, 1.2f, 1.2f, 1.2f};
  float temporalSigma[4] = {1.2f, 1.2f, 1.2f, 1.2f};
};

// Both kernels receive the same frames, half width and four phase outputs. The function returns
// the chosen kernel's int result unchanged.
int enlarge(bool weighted, std::vector<PIMG3<u8>>& frames, int half, ScopedImg<PIMG3<u8>> (&phases)[4],
            const Params& p) {
  if (weighted)
    return sr_2X_NFrameYCbCrW(frames.data(), half, phases[0].get(), phases[1].get(), phases[2].get(), phases[3].get(),
                              p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots, p.balance, p.spatialSigma,
                              p.temporalSigma, 0);
  return sr_2X_NFrameYCbCr(frames.data(), half, phases[0].get(), phases[1].get(), phases[2].get(), phases[3].get(),
                           p.strength, p.lumaGain, p.prior, p.chromaWeight, p.slots, p.balance, 0);
}

// ---- Speed: seven 720 x 576 frames of a textured scene panning by (1, 1) samples per frame, every phase blended
// with both kinds of candidates, sharpening on (the frames are restored outside the timing). Throughput counts the
// centre frame's pixels.
void enlargeN(benchmark::State& state, bool weighted) {
  // A half of 3 gives seven frames with the centre at index 3.
  const int w = 720, h = 576, half = 3;
  std::vector<ScopedImg<PIMG3<u8>>> owners(2 * half + 1), originals(2 * half + 1);
  std::vector<PIMG3<u8>> frames(2 * half + 1);
  for (int e = 0; e <= 2 * half; ++e) {
    allocImg3_8u(owners[e].get(), w, h);
    allocImg3_8u(originals[e].get(), w, h);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Frame e samples the scene shifted by (e - 3) in both axes, so frame 0 at (x, y) reads
          // the scene at (x + 3, y + 3).
          const double u = x - (e - half) * 1.0, v = y - (e - half) * 1.0;
          // The two terms reach at most ±60 and ±40 around 128, so values stay within 28..228 and
          // fit in u8.
          originals[e]->row(k, y)[x] = static_cast<u8>(128 + 60 * std::sin(0.13 * u + k) * std::cos(0.09 * v) +
                                                       40 * std::sin(0.011 * (u * u + v * v) / 40));
        }
  }
  ScopedImg<PIMG3<u8>> phases[4];
  for (auto& p : phases) allocImg3_8u(p.get(), w, h);
  Params p;
  // A luma gain above the default of 1 keeps the sharpening path in the timed work.
  p.lumaGain = 1.5f;
  for (auto _ : state) {
    state.PauseTiming();
    for (int e = 0; e <= 2 * half; ++e) {
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
          std::copy(originals[e]->row(k, y), originals[e]->row(k, y) + w, owners[e]->row(k, y));
      // The frame records are taken afresh from their owners after each restore.
      frames[e] = *owners[e];
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(enlarge(weighted, frames, half, phases, p));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

// ---- Quality.

struct Variant {
  const char* name = "";
  bool weighted = false;
  Params p;
};

// Fills every four-entry array with one value. The sigmas keep their defaults, and the luma gain
// defaults to 1.
Params with(float strength, float prior, float balance, float lumaGain = 1.f) {
  Params p;
  std::fill(p.strength, p.strength + 4, strength);
  std::fill(p.prior, p.prior + 4, prior);
  std::fill(p.balance, p.balance + 4, balance);
  p.lumaGain = lumaGain;
  return p;
}

// The immediately invoked lambda registers the quality benchmarks during static initialization,
// before the benchmark main runs.
const int registered = [] {
  const std::vector<Variant> variants = {
      {"s4_prior0.1_balance0.5", false, with(4, 0.1f, 0.5f)},
      {"s4_prior0.1_balance0.75", false, with(4, 0.1f, 0.75f)},
      {"s8_prior0.1_balance0.5", false, with(8, 0.1f, 0.5f)},
      {"s4_prior0.1_temporalOnly", false, with(4, 0.1f, 1.f)},
      {"s4_prior0.1_spatialOnly", false, with(4, 0.1f, 0.f)},
      {"s4_prior0.1_balance0.75_gain1.5", false, with(4, 0.1f, 0.75f, 1.5f)},
      {"s4_prior0.1_balance0.75_gain2", false, with(4, 0.1f, 0.75f, 2.f)},
      {"W_s4_prior0.1_balance0.75_gain1.5", true, with(4, 0.1f, 0.75f, 1.5f)},
  };
  // Half 3 and the kernel's margin kSrNMargin are used on both axes, so the PSNR covers the
  // kernel's work region.
  qvbench::registerPanQuality("nFrame", 3, kSrNMargin, kSrNMargin, variants,
                              [](const Variant& v, std::vector<PIMG3<u8>>& frames, qvbench::PanPhaseImages& phases) {
                                // Each variant picks the plain or weighted kernel through its own
                                // flag and parameters.
                                enlarge(v.weighted, frames, 3, phases, v.p);
                              });
  return 0;
}();

}  // namespace

// MinTime of 2 seconds lengthens the run, since each iteration includes a paused restore of seven
// frames.
BENCHMARK_CAPTURE(enlargeN, plain, false)
    ->Name("Sr2x/nFrame/8u_P3/720x576")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(enlargeN, weighted, true)
    ->Name("Sr2x/nFrameW/8u_P3/720x576")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

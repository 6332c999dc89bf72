// The motion-compensated temporal filters: their speed on one thread, and their quality on a noisy pan of the bundled
// photograph against ffmpeg's hqdn3d and fftdnoiz.
//
// Quality sequence: nine 640 x 400 crops of the photograph moving by (1.5, 0.5) pixels per frame (sub-pixel crops),
// Gaussian noise of sigma 10 on every Y, Cb, Cr sample (seeded). PSNR of the centre frame's Y against the clean
// centre over the region every method covers (the filters' work region at half 4 and motion range 4: 24 samples in
// from every edge). hqdn3d only looks back in time; fftdnoiz is run with one frame before and one after.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <string>
#include <vector>

#include "bench/support/report.h"
#include "bench/support/video_peers.h"
#include "rklib/src/multiframe/mc_temporal_filter.h"

using namespace rklib;

namespace {

using u8 = unsigned char;

struct McParams {
  float strength = 12.f, lumaGain = 1.f, prior = 0.25f, chroma = 1.f;
  int slots[2] = {4, 6};
  float balance = 0.5f;
  float sigmas[2] = {1.f, 1.f};
  int range[2] = {4, 4};
};

int run(std::vector<PIMG3<u8>>& frames, int half, PIMG3<u8>* dst, const McParams& p, bool weighted) {
  if (weighted)
    return sr_filtMCW_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots,
                                  p.balance, p.sigmas, p.range, 0);
  return sr_filtMC_NFrameYCbCr(frames.data(), half, dst, p.strength, p.lumaGain, p.prior, p.chroma, p.slots, p.balance,
                               p.range, 0);
}

// Five 720 x 576 frames of the noisy pan; the frames are restored outside the timing (their luma is sharpened in
// place). Time per source megapixel (the centre frame's size).
void speed(benchmark::State& state, bool weighted) {
  omp_set_num_threads(1);
  const int half = 2, W = 720, H = 576;
  const qvbench::Video video = qvbench::speedPan(2 * half + 1, W, H);
  if (video.frames.empty()) {
    state.SkipWithError("the photograph could not be read");
    return;
  }
  std::vector<ScopedImg<PIMG3<u8>>> owners;
  std::vector<PIMG3<u8>> frames;
  ScopedImg<PIMG3<u8>> dst;
  McParams p;
  p.lumaGain = 1.3f;
  for (auto _ : state) {
    state.PauseTiming();
    frames = qvbench::videoRecords(video, owners);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(frames, half, dst.get(), p, weighted));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, W, H);
}

void quality(benchmark::State& state) {
  const int centre = 4, W = 640, H = 400, margin = 24;
  const qvbench::Video clean = qvbench::subpixelPan(2 * centre + 1, W, H, 300, 200, 1.5, 0.5);
  if (clean.frames.empty()) {
    state.SkipWithError("the photograph could not be read");
    return;
  }
  const qvbench::Video noisy = qvbench::withNoise(clean, 10, 2025);
  const qvbench::PlaneBytes& truth = clean.frames[centre].plane[0];
  const auto psnr = [&](const qvbench::PlaneBytes& y) {
    return qvbench::regionPsnr(y, truth, W, margin, margin, W - 2 * margin, H - 2 * margin);
  };
  for (auto _ : state) {
    state.counters["noisy_dB"] = psnr(noisy.frames[centre].plane[0]);
    struct Run {
      const char* name;
      int half;
      bool weighted;
    };
    for (const Run r : {Run{"mc_half2_dB", 2, false}, Run{"mc_half4_dB", 4, false}, Run{"mcw_half4_dB", 4, true}}) {
      qvbench::Video part;
      part.w = W;
      part.h = H;
      part.frames.assign(noisy.frames.begin() + (centre - r.half), noisy.frames.begin() + (centre + r.half + 1));
      std::vector<ScopedImg<PIMG3<u8>>> owners;
      std::vector<PIMG3<u8>> frames = qvbench::videoRecords(part, owners);
      ScopedImg<PIMG3<u8>> dst;
      state.counters[r.name] =
          run(frames, r.half, dst.get(), McParams{}, r.weighted) == 1 ? psnr(qvbench::planeOf(*dst, 0)) : 0.0;
    }
    struct Peer {
      const char* name;
      const char* filter;
    };
    for (const Peer peer : {Peer{"hqdn3d_dB", "hqdn3d"}, Peer{"hqdn3d_8_6_12_9_dB", "hqdn3d=8:6:12:9"},
                            Peer{"fftdnoiz_10_dB", "fftdnoiz=sigma=10:prev=1:next=1"},
                            Peer{"fftdnoiz_5_dB", "fftdnoiz=sigma=5:prev=1:next=1"}}) {
      const qvbench::Video out = qvbench::runFfmpeg(noisy, peer.filter);
      state.counters[peer.name] =
          static_cast<int>(out.frames.size()) > centre ? psnr(out.frames[centre].plane[0]) : 0.0;
    }
  }
}

BENCHMARK_CAPTURE(speed, mc, false)->Name("McTemporalFilter/five/8u_P3/720x576")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(speed, mcw, true)->Name("McTemporalFilterW/five/8u_P3/720x576")->Unit(benchmark::kMillisecond);
BENCHMARK(quality)
    ->Name("McTemporalFilter/quality_pan_noise10/8u_P3/640x400")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

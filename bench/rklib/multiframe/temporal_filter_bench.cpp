// The temporal filter: its speed on one thread, five 720 x 576 frames of a noisy pan of the bundled photograph
// (16-bit: the samples times 128), four slots. The frames are restored outside the timing (the filter turns them
// into detail images). Time per source megapixel (the centre frame's size).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <vector>

#include "bench/support/report.h"
#include "bench/support/video_peers.h"
#include "rklib/src/multiframe/temporal_filter.h"

using namespace rklib;

namespace {

template <class T>
void speed(benchmark::State& state) {
  omp_set_num_threads(1);
  const int half = 2, W = 720, H = 576;
  const qvbench::Video video = qvbench::speedPan(2 * half + 1, W, H);
  if (video.frames.empty()) {
    state.SkipWithError("the photograph could not be read");
    return;
  }
  const int scale = sizeof(T) == 1 ? 1 : 128;
  std::vector<ScopedImg<PIMG3<T>>> owners(video.frames.size());
  std::vector<PIMG3<T>> frames(video.frames.size());
  for (auto& o : owners) allocImg3(o.get(), makeSize(W, H));
  ScopedImg<PIMG3<T>> dst;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t t = 0; t < video.frames.size(); ++t) {
      for (int p = 0; p < 3; ++p)
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            owners[t]->row(p, y)[x] =
                static_cast<T>(video.frames[t].plane[p][static_cast<std::size_t>(y) * W + x] * scale);
      frames[t] = *owners[t];
    }
    state.ResumeTiming();
    if constexpr (sizeof(T) == 1)
      benchmark::DoNotOptimize(sr_filt_NFrameYCbCr(frames.data(), half, dst.get(), 12.f, 0.5f, 4, 0, 0, 0));
    else
      benchmark::DoNotOptimize(sr_filt_NFrameYCbCr_16s(frames.data(), half, dst.get(), 1500.f, 0.5f, 4, 0, 0, 0));
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, W, H);
}

BENCHMARK_TEMPLATE(speed, unsigned char)->Name("TemporalFilter/five/8u_P3/720x576")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(speed, short)->Name("TemporalFilter/five/16s_P3/720x576")->Unit(benchmark::kMillisecond);

}  // namespace

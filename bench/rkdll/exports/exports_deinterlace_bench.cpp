#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "qvrestore.h"

namespace {

// Interlaced 720 x 576 frames of a textured pan (3 pixels a field), 25 source frames a second: period 40 ms, the
// later field 20 ms after the earlier one. The host keeps the frames ready so that the fetch is a copy.
constexpr int kW = 720, kH = 576, kPeriod = 40, kFrames = 16;

struct Host {
  std::vector<std::vector<unsigned char>> frames;  // ARGB, kW x kH
  Host() {
    for (int f = 0; f < kFrames; ++f) {
      std::vector<unsigned char> argb(static_cast<std::size_t>(kW) * kH * 4);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int field = 2 * f + (y % 2 == 1 ? 0 : 1);  // the odd rows first
          const double u = x - 3.0 * field;
          for (int c = 0; c < 3; ++c) {
            const double v = 128 + 60 * std::sin(0.11 * u + 0.7 * c) * std::cos(0.07 * y) +
                             40 * std::sin(0.023 * u * (c + 1) + 0.031 * y);
            argb[(static_cast<std::size_t>(y) * kW + x) * 4 + 1 + c] = static_cast<unsigned char>(v);
          }
        }
      frames.push_back(std::move(argb));
    }
  }
  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    const auto* host = static_cast<Host*>(user);
    const int f = ((time / kPeriod) % kFrames + kFrames) % kFrames;
    for (int y = 0; y < height; ++y) {
      const unsigned char* src = host->frames[f].data() + static_cast<std::size_t>(y) * kW * 4;
      std::copy(src, src + static_cast<std::size_t>(width) * 4, static_cast<unsigned char*>(pixels) + y * stride);
    }
    *format = QV_FETCH_FORMAT_ARGB;
    return 0;
  }
};

// Output frames of the deinterlace-only engine (defaults), stepping half a period: every iteration computes one
// progressive frame, fetching one source frame every second iteration, and writes it to the host's buffer.
// items/s is output frames per second.
void deinterlaceOnly(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  static Host host;
  EngineHandle* h = qvDeintInit(&Host::fetch, nullptr, &host, kPeriod, 0, kW, kH, 1);
  std::vector<unsigned char> out(static_cast<std::size_t>(kW) * kH * 4);
  int time = 0;
  for (int k = 0; k < 6; ++k, time += kPeriod / 2) qvDeintProc(h, &host, time, out.data(), kW * 4, kW, kH);
  for (auto _ : state) {
    const int rc = qvDeintProc(h, &host, time, out.data(), kW * 4, kW, kH);
    benchmark::DoNotOptimize(rc);
    time += kPeriod / 2;
  }
  ObjFree(h);
  omp_set_num_threads(saved);
  state.SetItemsProcessed(state.iterations());
  qvbench::reportMegapixels(state, kW, kH);
}

BENCHMARK(deinterlaceOnly)
    ->Name("Deinterlace/deint_proc/8u_C4/720x576")
    ->Arg(8)
    ->Arg(1)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

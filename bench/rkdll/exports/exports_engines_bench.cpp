#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/support/moving_frames.h"
#include "bench/support/report.h"
#include "qvrestore.h"

namespace {

// A host with a pan of `count` frames of w x h prepared as A, R, G, B bytes; frame n at time n x kPeriod (the
// pan starts over after the last frame).
constexpr int kPeriod = 40;

struct Host {
  Host(int w, int h, int count) : w(w), h(h), frames(static_cast<std::size_t>(count)) {
    for (int n = 0; n < count; ++n) {
      frames[n].resize(static_cast<std::size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            frames[n][(static_cast<std::size_t>(y) * w + x) * 4 + 1 + c] =
                static_cast<std::uint8_t>(255 * qvbench::movingSample(x, y, n, c));
    }
  }
  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    const auto* host = static_cast<const Host*>(user);
    if (time < 0) return 9901;
    const std::vector<std::uint8_t>& f = host->frames[static_cast<std::size_t>(time / kPeriod) % host->frames.size()];
    for (int y = 0; y < height; ++y)
      std::copy_n(f.data() + static_cast<std::size_t>(y) * width * 4, static_cast<std::size_t>(width) * 4,
                  static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride);
    *format = QV_FETCH_FORMAT_ARGB;
    return 0;
  }
  int w, h;
  std::vector<std::vector<std::uint8_t>> frames;
};

// Output frames of the 8-bit 2x engine at its defaults, one source period after the other: every call fetches
// one new source frame, computes the 2x frame and writes it. Reported in output frames per second.
void rez2xStepping(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Host host(w, h, 16);
  EngineHandle* engine = qvRez2XInit(&Host::fetch, nullptr, &host, kPeriod, 0, w, h, 1);
  qvRez2XParam(engine, kPeriod, 4.0f, 0.0f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(2 * w) * 4 * 2 * h);
  int n = 3;
  qvRez2XProc(engine, &host, n * kPeriod, out.data(), 2 * w * 4, 2 * w, 2 * h);  // the first seven sources
  for (auto _ : state) {
    ++n;
    benchmark::DoNotOptimize(qvRez2XProc(engine, &host, n * kPeriod, out.data(), 2 * w * 4, 2 * w, 2 * h));
  }
  ObjFree(engine);
  qvbench::reportMegapixels(state, 2 * w, 2 * h);
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(rez2xStepping)->Name("Engines/qvRez2XProc/8u_AC4/720x576")->Args({720, 576})->UseRealTime();

}  // namespace

/*
 * Times the two auto-level exports on a 1920 x 1080 RGB byte image: qvPreviewAutoLevel when the
 * view argument is negative, and qvRGB2YCbCrAutoLevel with that view otherwise. Each iteration
 * restores the image from a fixed source outside the timed region.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "qvrestore.h"

namespace {

void preview(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int view = static_cast<int>(state.range(2));
  std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h * 3);
  // A deterministic byte pattern with values 0..96.
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>((i * 7919) % 97);
  std::vector<std::uint8_t> img;
  for (auto _ : state) {
    // Both exports take only img, so restoring it from src before each call gives every iteration
    // the same input. The copy is excluded from the timing.
    state.PauseTiming();
    img = src;
    state.ResumeTiming();
    // A negative third argument selects the preview path; 2 and 3 are passed through as the view.
    if (view < 0) {
      qvPreviewAutoLevel(img.data(), 3 * w, w, h, 180.f);
    } else {
      qvRGB2YCbCrAutoLevel(img.data(), 3 * w, w, h, view, 100);
    }
    benchmark::DoNotOptimize(img.data());
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(preview)->Name("AutoLevel/preview/8u_C3/2MP")->Args({1920, 1080, -1})->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Name("AutoLevel/view2_chroma/8u_C3/2MP")->Args({1920, 1080, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(preview)->Name("AutoLevel/view3_cb/8u_C3/2MP")->Args({1920, 1080, 3})->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "examples/y4m_io.h"

namespace {

using example::ChromaSiting;
using example::YuvFrame;

// The frame layouts the video host converts: 4:2:0 of either siting, 4:4:4.
enum Layout { k420, k420mpeg2, k444 };

// A frame of seeded noise, so that the conversions meet exact halves (and take them in double) as often as real
// pictures at worst; the same bytes every run.
YuvFrame noiseFrame(int w, int h, Layout layout) {
  YuvFrame frame;
  frame.resize(w, h, layout == k444);
  frame.siting = layout == k420mpeg2 ? ChromaSiting::kCosited : ChromaSiting::kCentred;
  unsigned seed = 2024;
  for (auto* plane : {&frame.y, &frame.u, &frame.v})
    for (auto& sample : *plane) sample = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return frame;
}

void yuvToArgb(benchmark::State& state, Layout layout, int w, int h) {
  const YuvFrame frame = noiseFrame(w, h, layout);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
  example::yuvToArgb(frame, argb.data(), 4 * static_cast<std::ptrdiff_t>(w));  // warm up
  for (auto _ : state) {
    example::yuvToArgb(frame, argb.data(), 4 * static_cast<std::ptrdiff_t>(w));
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

void argbToYuv(benchmark::State& state, Layout layout, int w, int h) {
  YuvFrame frame = noiseFrame(w, h, layout);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
  example::yuvToArgb(frame, argb.data(), 4 * static_cast<std::ptrdiff_t>(w));
  example::argbToYuv(argb.data(), 4 * static_cast<std::ptrdiff_t>(w), frame);  // warm up
  for (auto _ : state) {
    example::argbToYuv(argb.data(), 4 * static_cast<std::ptrdiff_t>(w), frame);
    benchmark::DoNotOptimize(frame.y.data());
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK_CAPTURE(yuvToArgb, 420, k420, 1920, 1080)->Name("Y4m/yuvToArgb/420_limited/1920x1080");
BENCHMARK_CAPTURE(yuvToArgb, 420mpeg2, k420mpeg2, 1920, 1080)->Name("Y4m/yuvToArgb/420mpeg2_limited/1920x1080");
BENCHMARK_CAPTURE(yuvToArgb, 444, k444, 1920, 1080)->Name("Y4m/yuvToArgb/444_limited/1920x1080");
BENCHMARK_CAPTURE(argbToYuv, 420, k420, 1920, 1080)->Name("Y4m/argbToYuv/420_limited/1920x1080");
BENCHMARK_CAPTURE(argbToYuv, 420mpeg2, k420mpeg2, 1920, 1080)->Name("Y4m/argbToYuv/420mpeg2_limited/1920x1080");
BENCHMARK_CAPTURE(argbToYuv, 444, k444, 1920, 1080)->Name("Y4m/argbToYuv/444_limited/1920x1080");

}  // namespace

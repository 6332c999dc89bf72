#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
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
YuvFrame noiseFrame(int w, int h, Layout layout, bool fullRange) {
  YuvFrame frame;
  frame.resize(w, h, layout == k444);
  frame.siting = layout == k420mpeg2 ? ChromaSiting::kCosited : ChromaSiting::kCentred;
  frame.fullRange = fullRange;
  unsigned seed = 2024;
  for (auto* plane : {&frame.y, &frame.u, &frame.v})
    for (auto& sample : *plane) sample = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return frame;
}

void yuvToArgb(benchmark::State& state, Layout layout, bool fullRange, int w, int h) {
  const YuvFrame frame = noiseFrame(w, h, layout, fullRange);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * h * 4);
  example::yuvToArgb(frame, argb.data(), 4 * static_cast<std::ptrdiff_t>(w));  // warm up
  for (auto _ : state) {
    example::yuvToArgb(frame, argb.data(), 4 * static_cast<std::ptrdiff_t>(w));
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

void argbToYuv(benchmark::State& state, Layout layout, bool fullRange, int w, int h) {
  YuvFrame frame = noiseFrame(w, h, layout, fullRange);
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

// Every layout in both colour ranges; the range only changes the coefficients, so the two should run alike.
void registerAll() {
  const struct {
    Layout layout;
    const char* name;
  } layouts[] = {{k420, "420"}, {k420mpeg2, "420mpeg2"}, {k444, "444"}};
  for (const bool fullRange : {false, true})
    for (const auto& l : layouts) {
      const std::string type = std::string(l.name) + (fullRange ? "_full" : "_limited");
      benchmark::RegisterBenchmark(("Y4m/yuvToArgb/" + type + "/1920x1080").c_str(), yuvToArgb, l.layout, fullRange,
                                   1920, 1080);
      benchmark::RegisterBenchmark(("Y4m/argbToYuv/" + type + "/1920x1080").c_str(), argbToYuv, l.layout, fullRange,
                                   1920, 1080);
    }
}
const int registered = (registerAll(), 0);

}  // namespace

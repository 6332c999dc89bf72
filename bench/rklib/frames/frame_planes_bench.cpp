/*
 * Times convertARGB of a three-plane frame into a host ARGB buffer. The runs cover the same size,
 * upscaling, downscaling and a nonzero noise argument, for 8u and 16s samples. The five arguments
 * are the frame width and height, the output width and height, and the noise value. The planes are
 * filled once with a seeded ramp and then converted on every iteration. Throughput counts output
 * pixels, so the upscaled runs are charged for the larger buffer.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "rklib/src/frames/frame_planes.h"
#include "tests/support/random_image.h"

namespace {

using namespace rklib;

// A frame of w x h with photo-like planes (a smooth ramp with mild noise) written into a host ARGB buffer of
// ow x oh: the output step of every engine request. Throughput in output megapixels.
template <class T>
void convertArgb(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int ow = static_cast<int>(state.range(2)), oh = static_cast<int>(state.range(3));
  const int noise = static_cast<int>(state.range(4));
  // Before the random term each sample lies in 16..215; the factor 128 lifts 16s samples to a
  // comparable share of the short range, for example 215 * 128 = 27520.
  const int scale = sizeof(T) == 1 ? 1 : 128;
  CFrameP<T> frame;
  frame.allocPlanes(w, h);
  qvtest::Rng rng(1);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frame.planes[k].row(y)[x] = static_cast<T>((16 + (x + 2 * y + 60 * k) % 200 + rng.uniformInt(0, 8)) * scale);
  frame.time = 40;
  // The stride is in bytes for ow pixels of four channels; the buffer below holds ow * 4 * oh
  // elements of T.
  const int stride = ow * 4 * static_cast<int>(sizeof(T));
  std::vector<T> host(static_cast<std::size_t>(ow) * 4 * oh);
  for (auto _ : state) {
    frame.convertARGB(host.data(), stride, ow, oh, 1, noise);
    benchmark::DoNotOptimize(host.data());
  }
  qvbench::reportMegapixels(state, ow, oh);
}

BENCHMARK(convertArgb<unsigned char>)
    ->Name("Frames/convertARGB/8u_AC4/720x576")
    ->Args({720, 576, 720, 576, 0})
    ->UseRealTime();
BENCHMARK(convertArgb<unsigned char>)
    ->Name("Frames/convertARGB/8u_AC4/720x576_to_1440x1152")
    ->Args({720, 576, 1440, 1152, 0})
    ->UseRealTime();
BENCHMARK(convertArgb<unsigned char>)
    ->Name("Frames/convertARGB/8u_AC4/1920x1080_to_960x540")
    ->Args({1920, 1080, 960, 540, 0})
    ->UseRealTime();
BENCHMARK(convertArgb<unsigned char>)
    ->Name("Frames/convertARGB/8u_AC4/1920x1080_to_800x450")
    ->Args({1920, 1080, 800, 450, 0})
    ->UseRealTime();
BENCHMARK(convertArgb<unsigned char>)
    ->Name("Frames/convertARGB/8u_AC4/720x576_to_1440x1152_noise")
    ->Args({720, 576, 1440, 1152, 3})
    ->UseRealTime();
BENCHMARK(convertArgb<short>)
    ->Name("Frames/convertARGB/16s_AC4/720x576_to_1440x1152")
    ->Args({720, 576, 1440, 1152, 0})
    ->UseRealTime();
BENCHMARK(convertArgb<short>)
    ->Name("Frames/convertARGB/16s_AC4/1920x1080_to_960x540")
    ->Args({1920, 1080, 960, 540, 0})
    ->UseRealTime();

}  // namespace

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/report.h"
#include "rklib/src/multiframe/motion_search.h"

using namespace rklib;

namespace {

// Seven frames of a 720 x 576 plane searched over the block inside a margin of 26 with ranges 4 and 4, as the
// seven-frame enlargement does; throughput counts the block's pixels once per search.
void searchSequence8u(benchmark::State& state) {
  const int w = 720, h = 576, margin = 26, n = 3;
  std::vector<ScopedImg<PIMG<unsigned char>>> owners(2 * n + 1);
  std::vector<PIMG<unsigned char>> frames;
  for (int f = 0; f <= 2 * n; ++f) {
    allocImg_8u(owners[f].get(), w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        owners[f]->row(y)[x] = static_cast<unsigned char>(((x + f) * 7919 / 13 + y * 104729 / 17) % 251);
    frames.push_back(*owners[f]);
  }
  const ImgSize block = makeSize(w - 2 * margin, h - 2 * margin);
  int dx = 0, dy = 0;
  for (auto _ : state) {
    searchMotionSeq_8u(frames.data(), n, margin, margin, &block, 4, 4, &dx, &dy);
    benchmark::DoNotOptimize(dx);
  }
  qvbench::reportMegapixels(state, block.width, block.height);
}

BENCHMARK(searchSequence8u)->Name("MotionSearch/sequence7/8u_C1/720x576")->Unit(benchmark::kMillisecond);

}  // namespace

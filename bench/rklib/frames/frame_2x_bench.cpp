/*
 * Times the 2x frame of CFrame2XP over seven panning sources, as a whole and step by step, plus
 * its ARGB output. Tree builds the seven sources with rescaled moving samples and timestamps 40
 * apart, lists them in a FrameList and computes the dependency times. It then allocates the output
 * at twice the width and height. Each benchmark builds one Tree outside the timed loop and times a
 * single member of its frame. reportFrames counts output megapixels and frames per second.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/moving_frames.h"
#include "bench/support/report.h"
#include "rklib/src/frames/frame_2x.h"

namespace {

using namespace rklib;

template <class T>
class BenchSource : public CFrameP<T> {
 public:
  // The sources are filled directly by Tree, so computing a source frame does nothing and reports
  // 0.
  int computeFrame() override { return 0; }
};

// Seven 720 x 576 sources panning one pixel per frame, and the 2x frame over them, with the default parameters.
template <class T>
struct Tree {
  // frame is declared after params, depend and list, so all three are already constructed when it
  // takes their addresses.
  Tree(int w, int h) : w(w), h(h), depend(40), frame(0, &list, &depend, &params, nullptr, nullptr) {
    const double top = sizeof(T) == 1 ? 255.0 : 32767.0;
    list.count = 7;
    for (int k = 0; k < 7; ++k) {
      sources[k] = std::make_unique<BenchSource<T>>();
      sources[k]->allocPlanes(w, h);
      for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            sources[k]->planes[c].row(y)[x] =
                static_cast<T>((16 + 219 * qvbench::movingSample(x, y, k, c)) / 255.0 * top);
      // The timestamps run from -120 to 120 in steps of 40, with source 3 at time 0.
      sources[k]->time = 40 * (k - 3);
      list.frames[k] = sources[k].get();
    }
    // This runs only after all seven frames are in the list.
    depend.computeTimes(0);
    // The output is twice the source size, 1440 x 1152 for 720 x 576.
    frame.allocPlanes(2 * w, 2 * h);
    // The luma pointers feed runTiles and the frame pointers feed enlargeChroma; both are built
    // once here rather than in the timed loops.
    for (int k = 0; k < 7; ++k) luma[k] = &sources[k]->planes[0];
    for (int k = 0; k < 7; ++k) frames[k] = sources[k].get();
  }
  int w, h;
  Rez2XParams params;
  DependTimes2X depend;
  FrameList list;
  std::unique_ptr<BenchSource<T>> sources[7];
  CFrame2XP<T> frame;
  const PIMG<T>* luma[7];
  const CFrameP<T>* frames[7];
};

void reportFrames(benchmark::State& state, int w, int h) {
  qvbench::reportMegapixels(state, 2 * w, 2 * h);
  // A value of 1 marked as an iteration-invariant rate reports iterations per second, that is,
  // output frames per second.
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole output frame: tiles, border fill and sharpening, chroma.
template <class T>
void computeFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Tree<T> t(w, h);
  for (auto _ : state) benchmark::DoNotOptimize(t.frame.computeFrame());
  reportFrames(state, w, h);
}

// Its steps one by one.
template <class T>
void tiles(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Tree<T> t(w, h);
  // The core parameters are taken once, outside the timed loop.
  const SevenFrameParams core = t.frame.coreParams(true);
  for (auto _ : state) benchmark::DoNotOptimize(t.frame.runTiles(t.luma, core));
  reportFrames(state, w, h);
}

template <class T>
void sharpen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Tree<T> t(w, h);
  for (auto _ : state) t.frame.finishLuma();
  reportFrames(state, w, h);
}

template <class T>
void chroma(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Tree<T> t(w, h);
  // The third argument sets p7: 0 for the plain chroma run and 2 for the run named median5.
  t.params.p7 = static_cast<int>(state.range(2));
  for (auto _ : state) benchmark::DoNotOptimize(t.frame.enlargeChroma(t.frames));
  reportFrames(state, w, h);
}

// The output conversion of a Proc call: the 2x frame into an ARGB buffer of its own size.
template <class T>
void output(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Tree<T> t(w, h);
  // One full computation before timing gives convertARGB a computed frame to read.
  t.frame.computeFrame();
  // The stride is in bytes: 2w pixels of 4 channels of sizeof(T), for example 1440 * 4 = 5760
  // bytes for 8u at w = 720.
  const int stride = 2 * w * 4 * static_cast<int>(sizeof(T));
  std::vector<T> host(static_cast<std::size_t>(2 * w) * 4 * 2 * h);
  for (auto _ : state) {
    t.frame.convertARGB(host.data(), stride, 2 * w, 2 * h, 1, 0);
    benchmark::DoNotOptimize(host.data());
  }
  reportFrames(state, w, h);
}

BENCHMARK(computeFrame<unsigned char>)->Name("Frames/computeFrame2x/8u/720x576")->Args({720, 576})->UseRealTime();
BENCHMARK(tiles<unsigned char>)->Name("Frames/computeFrame2x_tiles/8u/720x576")->Args({720, 576})->UseRealTime();
BENCHMARK(sharpen<unsigned char>)->Name("Frames/computeFrame2x_sharpen/8u/720x576")->Args({720, 576})->UseRealTime();
BENCHMARK(chroma<unsigned char>)->Name("Frames/computeFrame2x_chroma/8u/720x576")->Args({720, 576, 0})->UseRealTime();
BENCHMARK(chroma<unsigned char>)
    ->Name("Frames/computeFrame2x_chroma_median5/8u/720x576")
    ->Args({720, 576, 2})
    ->UseRealTime();
BENCHMARK(output<unsigned char>)->Name("Frames/computeFrame2x_output/8u_AC4/720x576")->Args({720, 576})->UseRealTime();
BENCHMARK(computeFrame<short>)->Name("Frames/computeFrame2x/16s/720x576")->Args({720, 576})->UseRealTime();

}  // namespace

// A host for the end-to-end engine benchmarks: a pan of prepared four-sample frames (A, R, G, B; 8-bit, or 16-bit
// on 0..32767) served through the engines' fetch callback by a copy, so that the benchmark times the engine and not
// the picture. Progressive frames pan as qvbench::movingSample does; interlaced frames hold the earlier field (the
// odd rows, the engines' default field order) at movingSample's frame 2n and the later field at 2n + 1.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bench/support/moving_frames.h"
#include "bench/support/thread_count.h"
#include "prim/core/cpu.h"
#include "qvrestore.h"

namespace qvbench {

template <class T>
class EngineHost {
 public:
  static constexpr int kPeriod = 40;
  static constexpr int kFrames = 12;  // the pan starts over after these

  EngineHost(int w, int h, bool interlaced) : w_(w), h_(h), frames_(kFrames) {
    const double top = sizeof(T) == 1 ? 255.0 : 32767.0;
    for (int n = 0; n < kFrames; ++n) {
      std::vector<T>& f = frames_[static_cast<std::size_t>(n)];
      f.assign(static_cast<std::size_t>(w) * h * 4, 0);
      for (int y = 0; y < h; ++y) {
        const int at = interlaced ? 2 * n + (y % 2 == 1 ? 0 : 1) : n;
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            f[(static_cast<std::size_t>(y) * w + x) * 4 + 1 + c] =
                static_cast<T>(top * movingSample(x, y, at, c) + 0.5);
      }
    }
  }

  static int fetch(void* user, int time, void* pixels, int stride, int width, int height, int* format) {
    const auto* host = static_cast<const EngineHost*>(user);
    const int n = ((time / kPeriod) % kFrames + kFrames) % kFrames;
    const std::vector<T>& f = host->frames_[static_cast<std::size_t>(n)];
    for (int y = 0; y < height; ++y)
      std::copy_n(f.data() + static_cast<std::size_t>(y) * host->w_ * 4, static_cast<std::size_t>(width) * 4,
                  reinterpret_cast<T*>(static_cast<unsigned char*>(pixels) + static_cast<std::ptrdiff_t>(y) * stride));
    *format = 1;
    return 0;
  }

 private:
  int w_, h_;
  std::vector<std::vector<T>> frames_;
};

// One host per sample type, size and scan, kept across the benchmark runs that share it (building a pan of 1920 x
// 1080 frames takes longer than some runs).
template <class T>
EngineHost<T>& sharedHost(int w, int h, bool interlaced) {
  struct Kept {
    std::unique_ptr<EngineHost<T>> host;
    int w = 0, h = 0;
    bool interlaced = false;
  };
  static Kept kept;
  if (kept.host == nullptr || kept.w != w || kept.h != h || kept.interlaced != interlaced) {
    kept.host.reset();
    kept.host = std::make_unique<EngineHost<T>>(w, h, interlaced);
    kept.w = w;
    kept.h = h;
    kept.interlaced = interlaced;
  }
  return *kept.host;
}

// Output frames per second: as items/s and as the counter "fps".
inline void reportFrames(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The sizes and thread counts of the end-to-end engine benchmarks: arguments w, h, threads.
inline void engineSizesAndThreads(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "threads"});
  for (const auto& size : {std::pair{720, 576}, std::pair{1920, 1080}})
    for (int threads : {1, 2, 4, 8}) b->Args({size.first, size.second, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The 720 x 576 runs at 1 and 8 threads once more, for the benchmarks that hold the row loops to their baseline
// copy (BaselineCopy): the share of the AVX2 copy, both measured in one process.
inline void engineBaselineCopy(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "threads"});
  for (int threads : {1, 8}) b->Args({720, 576, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Runs an engine benchmark with the row loops held to their baseline copy.
template <void (*Bench)(benchmark::State&)>
void baselineCopy(benchmark::State& state) {
  prim::hooks::BaselineKernelScope baseline(true);
  Bench(state);
}

// Times output frames of an engine made and set up by the caller, `step` time units apart: the first `warmup`
// frames fill the engine's caches untimed, then every iteration brings one new output frame of outW x outH into a
// host buffer. proc is the engine's Proc call.
template <class T, class Proc>
void timeOutputFrames(benchmark::State& state, EngineHandle* engine, EngineHost<T>& host, Proc proc, int outW,
                      int outH, int step, int warmup) {
  if (engine == nullptr) {
    state.SkipWithError("the engine was not made");
    return;
  }
  std::vector<T> out(static_cast<std::size_t>(outW) * outH * 4);
  const int stride = outW * 4 * static_cast<int>(sizeof(T));
  int time = 0;
  for (int k = 0; k < warmup; ++k, time += step) proc(engine, &host, time, out.data(), stride, outW, outH);
  for (auto _ : state) {
    const int rc = proc(engine, &host, time, out.data(), stride, outW, outH);
    if (rc != 0) {
      state.SkipWithError("Proc failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    time += step;
  }
  reportFrames(state);
}

}  // namespace qvbench

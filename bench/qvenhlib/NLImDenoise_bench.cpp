// CNLImDenoise::process and CNLDualPipeline::run on a 512 x 512 tile, at 1 and 8 threads. The time column is the
// time per tile.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <cmath>
#include <memory>

#include "prim/fft/fft.h"
#include "qvenhlib/NLDualPipeline.h"
#include "qvenhlib/NLImDenoise.h"
#include "tests/support/random_image.h"

namespace {

// Tile side used for the input, the output and the megapixel counter.
constexpr int kSide = 512;

// Values are 0.5 plus a smooth sin x cos pattern of amplitude 0.3 plus noise in -0.02..0.02, so
// they lie in 0.18..0.82; the fixed seed 7 gives the same tile on every call.
std::unique_ptr<GIMG<float>> noisyTile() {
  auto image = std::make_unique<GIMG<float>>(kSide, kSide);
  qvtest::Rng rng(7);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      image->row(y)[x] =
          static_cast<float>(0.5 + 0.3 * std::sin(x * 0.03) * std::cos(y * 0.05) + 0.04 * (rng.uniform() - 0.5));
  return image;
}

// Sets the OpenMP thread count for its lifetime and restores the earlier maximum on destruction;
// copying is deleted so the restore happens once.
class Threads {
 public:
  explicit Threads(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(saved_); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

 private:
  int saved_;
};

void multiImage(benchmark::State& state) {
  // The planner flag is set before any denoiser is built, so its plans use FFTW_PATIENT.
  prim::fft::testing::setPlannerFlag(FFTW_PATIENT);
  // Static, so it is built once on the first call and shared by the 1-thread and 8-thread runs;
  // the field assignments below run again each time.
  static CNLImDenoise d(4, 2, 10, 32);
  d.blockStepX = d.blockStepY = 4;
  d.noiseSigma[0] = 0.02f;
  d.stopFactor = 2.5f;
  auto src = noisyTile();
  GIMG<float> dst(kSide, kSide);
  IMG<float, 1>* srcs[1] = {src.get()};
  IMG<float, 1>* dsts[1] = {&dst};
  // The thread count applies only from here on, after setup, and is restored when the function
  // returns.
  const Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(d.process(src.get(), 1, srcs, dsts));
  // 512 x 512 x 1e-6 = 0.262144 megapixels per iteration, reported as a rate, which gives MP/s.
  state.counters["MP/s"] = benchmark::Counter(kSide * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// A fresh pipeline is set up per benchmark run, with range(0) passed as the first setup argument
// and range(1) as the thread count.
void dualPipeline(benchmark::State& state) {
  prim::fft::testing::setPlannerFlag(FFTW_PATIENT);
  CNLDualPipeline p;
  p.setup(static_cast<int>(state.range(0)), 48, false);
  const Threads threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // The tile is rebuilt with timing paused, so each run gets the same seeded input and its
    // generation is not timed.
    state.PauseTiming();
    auto plane = noisyTile();
    float noise[2] = {0.02f, 0.0f};
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.run(plane.get(), noise, 1.2f, 3.0f, 1.5f));
  }
  state.counters["MP/s"] = benchmark::Counter(kSide * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time is measured because the work is spread across OpenMP threads, where CPU time of the
// main thread alone would mislead.
BENCHMARK(multiImage)
    ->Name("NLImDenoise/process/32f_C1/512x512")
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

BENCHMARK(dualPipeline)
    ->Name("NLDualPipeline/run/32f_C1/512x512")
    ->ArgNames({"scale", "threads"})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Args({3, 8})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

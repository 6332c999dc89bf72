// CNLImDnCn::process on a 512 x 512 tile for the three geometries of the pipeline's table, at 1 and 8 threads.
// The time column is the time per tile.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "prim/fft/fft.h"
#include "qvenhlib/blockmatch/nl_im_dn_cn.h"
#include "tests/support/random_image.h"

using namespace qvenh;

namespace {

constexpr int kSide = 512;

// Same seeded tile as the other denoiser benchmarks: values in 0.18..0.82, identical on every
// call.
std::unique_ptr<GIMG<float>> noisyTile() {
  auto image = std::make_unique<GIMG<float>>(kSide, kSide);
  qvtest::Rng rng(7);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      image->row(y)[x] =
          static_cast<float>(0.5 + 0.3 * std::sin(x * 0.03) * std::cos(y * 0.05) + 0.04 * (rng.uniform() - 0.5));
  return image;
}

// Plans are made once per geometry with the production planner flag.
CNLImDnCn& denoiser(int maxGroup, int patch, int step, int window) {
  // Denoisers are cached by geometry for the life of the process, so the 1-thread and 8-thread
  // runs of one geometry share one instance and its plans.
  static std::map<std::tuple<int, int, int, int>, std::unique_ptr<CNLImDnCn>> made;
  // operator[] inserts an empty pointer the first time a geometry is seen, which the test below
  // fills.
  auto& d = made[{maxGroup, patch, step, window}];
  if (!d) {
    // The flag is set only when a new denoiser is about to be built, since only construction makes
    // plans.
    prim::hooks::setFftPlannerFlag(FFTW_PATIENT);
    // The second constructor argument is always 2; the step is applied after construction.
    d = std::make_unique<CNLImDnCn>(maxGroup, 2, patch, window);
    d->blockStepX = d->blockStepY = step;
  }
  return *d;
}

void process(benchmark::State& state) {
  const int patch = static_cast<int>(state.range(0)), step = static_cast<int>(state.range(1));
  const int window = static_cast<int>(state.range(2)), threads = static_cast<int>(state.range(3));
  // Patch 8 gets a group of 8, any other patch 12; for example Args {16, 8, 64, 8} give maxGroup
  // 12.
  const int maxGroup = patch == 8 ? 8 : 12;
  CNLImDnCn& d = denoiser(maxGroup, patch, step, window);
  // Parameters are set on every call, so a cached denoiser always runs with the same settings
  // whichever run reached it first.
  d.setParams(0.125f, 1.25f, 3.0f, 0.02f, 1.5f, 0.03f, 1.5f, 2, 0.5f);
  auto src = noisyTile();
  GIMG<float> dst(kSide, kSide);
  // The same single-entry array serves as both reference lists passed to process, with nullptr in
  // between.
  IMG<float, 1>* refs[1] = {src.get()};
  IMG<float, 1>* dsts[1] = {&dst};
  // The earlier thread maximum is saved here and restored after the timed loop.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  for (auto _ : state) benchmark::DoNotOptimize(d.process(1, refs, src.get(), nullptr, 1, refs, dsts));
  omp_set_num_threads(saved);
}

}  // namespace

// Three geometries, (8, 4, 32), (12, 6, 48) and (16, 8, 64), each at 1 and 8 threads.
BENCHMARK(process)
    ->Name("NLImDnCn/process/32f_C1/512x512")
    ->ArgNames({"p", "s", "w", "threads"})
    ->Args({8, 4, 32, 1})
    ->Args({8, 4, 32, 8})
    ->Args({12, 6, 48, 1})
    ->Args({12, 6, 48, 8})
    ->Args({16, 8, 64, 1})
    ->Args({16, 8, 64, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

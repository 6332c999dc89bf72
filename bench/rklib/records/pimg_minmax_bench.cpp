/*
 * Times two 8-bit routines at 720 x 576. insertKMin_8u takes one image, a list of five 255-filled
 * images and a mask image; accumMin_8u_P3 takes a three-plane frame with a one-sample margin, an
 * accumulator and a mask. The list, accumulator and masks are never reset, so later iterations
 * work on what earlier ones left.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/report.h"
#include "rklib/src/records/pimg_minmax.h"

using namespace rklib;

namespace {

void insertKMin8u(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1)), k = 5;
  std::vector<ScopedImg<PIMG<unsigned char>>> owners(k);
  std::vector<PIMG<unsigned char>> list;
  for (auto& o : owners) {
    allocImg_8u(o.get(), w, h);
    // A failed fill skips the benchmark before any timing.
    if (setImg_8u(255, o.get()) != prim::kOk) {
      state.SkipWithError("fill failed");
      return;
    }
    list.push_back(*o);
  }
  ScopedImg<PIMG<unsigned char>> image, mask;
  allocImg_8u(image.get(), w, h);
  allocImg_8u(mask.get(), w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->row(y)[x] = static_cast<unsigned char>((x * 37 + y * 11) % 256);
  for (auto _ : state) {
    insertKMin_8u(image.get(), list.data(), k, mask.get());
    benchmark::DoNotOptimize(list[0].data);
  }
  qvbench::reportMegapixels(state, w, h);
}

void accumMin8uP3(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<unsigned char>> frame, acc;
  ScopedImg<PIMG<unsigned char>> mask;
  // frame is two samples wider and taller than acc and mask, 722 x 578 for the registered run, and
  // is passed together with 1, 1.
  allocImg3_8u(frame.get(), w + 2, h + 2);
  allocImg3_8u(acc.get(), w, h);
  allocImg_8u(mask.get(), w, h);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h + 2; ++y)
      for (int x = 0; x < w + 2; ++x) frame->row(k, y)[x] = static_cast<unsigned char>((x * 13 + y * 7 + k) % 256);
  for (auto _ : state) {
    accumMin_8u_P3(frame.get(), 1, 1, acc.get(), mask.get());
    benchmark::DoNotOptimize(acc->data[0]);
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(insertKMin8u)->Name("MinMax/insertKMin_k5/8u_C1/720x576")->Args({720, 576});
BENCHMARK(accumMin8uP3)->Name("MinMax/accumMin/8u_P3/720x576")->Args({720, 576});

}  // namespace

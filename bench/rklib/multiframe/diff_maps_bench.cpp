// Difference maps on one thread: the pair map of the motion-compensated kernels and the temporal field map of the
// deinterlacers, per megapixel of region.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/report.h"
#include "rklib/src/multiframe/diff_maps.h"

using namespace rklib;

namespace {

// Each source frame is padded by kPad on every side. The offsets passed to the kernels lie between
// kPad - 2 and kPad + 2.
constexpr int kPad = 8;

// Each sample is a diagonal ramp halved to 0..127 plus the top 6 bits of the generator, 0..63. The
// seed advances once per sample and continues across all three planes.
void fillFrame(PIMG3<unsigned char>* f, std::uint32_t seed) {
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < f->height; ++y)
      for (int x = 0; x < f->width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        f->row(k, y)[x] = static_cast<unsigned char>(((x * 3 + y * 5) & 0xff) / 2 + (seed >> 26));
      }
}

void diffMap3P3(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // A nonzero third argument selects the Gaussian variant, run with 1.5 as its extra argument.
  const bool gauss = state.range(2) != 0;
  ScopedImg<PIMG3<unsigned char>> R, P, Q, value;
  // Only the three sources are padded; cost, value and the two work images are exactly w x h.
  for (auto* f : {&R, &P, &Q}) allocImg3_8u(f->get(), w + 2 * kPad, h + 2 * kPad);
  fillFrame(R.get(), 1);
  fillFrame(P.get(), 2);
  fillFrame(Q.get(), 3);
  allocImg3_8u(value.get(), w, h);
  ScopedImg<PIMG<unsigned char>> cost, work1, work2;
  for (auto* p : {&cost, &work1, &work2}) allocImg_8u(p->get(), w, h);
  for (auto _ : state) {
    if (gauss)
      diffMap3G_8uP3(R.get(), P.get(), Q.get(), 1.5f, 64, 96, kPad, kPad, kPad - 1, kPad + 2, kPad + 1, kPad - 2,
                     cost.get(), value.get(), work1.get(), work2.get());
    else
      diffMap3_8uP3(R.get(), P.get(), Q.get(), 64, 96, kPad, kPad, kPad - 1, kPad + 2, kPad + 1, kPad - 2, cost.get(),
                    value.get(), work1.get(), work2.get());
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

void diffMapFieldT8u(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScopedImg<PIMG3<unsigned char>> planes;  // Gc, Gs, Pg as three planes of one block; P, Qg, Mg likewise
  ScopedImg<PIMG3<unsigned char>> more;
  allocImg3_8u(planes.get(), w + 2 * kPad, h + 2 * kPad);
  allocImg3_8u(more.get(), w + 2 * kPad, h + 2 * kPad);
  fillFrame(planes.get(), 4);
  fillFrame(more.get(), 5);
  // This builds a single-plane view of plane k that shares the block's data pointer, step and size
  // without copying pixels.
  auto plane = [](const ScopedImg<PIMG3<unsigned char>>& f, int k) {
    return PIMG<unsigned char>{f->data[k], f->step, f->width, f->height};
  };
  const PIMG<unsigned char> Gc = plane(planes, 0), Gs = plane(planes, 1), Pg = plane(planes, 2), P = plane(more, 0),
                            Qg = plane(more, 1), Mg = plane(more, 2);
  ScopedImg<PIMG<unsigned char>> cost, payload, value, scratch;
  for (auto* p : {&cost, &payload, &value, &scratch}) allocImg_8u(p->get(), w, h);
  // The region handed to the kernel is w x h, unpadded.
  const ImgSize size{w, h};
  for (auto _ : state) {
    diffMapFieldT_8u(nullptr, &Gc, &Gs, kPad, kPad, &size, 90, &P, &Pg, kPad - 1, kPad + 1, nullptr, &Qg, kPad - 2,
                     kPad + 2, nullptr, &Mg, kPad + 1, kPad - 1, cost.get(), payload.get(), value.get(), scratch.get());
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

BENCHMARK(diffMap3P3)->Name("DiffMaps/diffMap3/8u_P3/720x576")->Args({720, 576, 0});
BENCHMARK(diffMap3P3)->Name("DiffMaps/diffMap3G/8u_P3/720x576")->Args({720, 576, 1});
BENCHMARK(diffMapFieldT8u)->Name("DiffMaps/diffMapFieldT/8u_C1/720x576")->Args({720, 576});

}  // namespace

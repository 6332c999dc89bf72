/*
 * Times the field deinterlacer on one tile of nine fields. The runs are 8u with and without a
 * reused workspace, 16s, and three-plane 8u. Tile builds the nine fields from sampleAt at times 0,
 * -1..-4 and 1..4, plus two output images. Each benchmark passes the fields in that order with
 * fixed parameters. Throughput is reported on the 146 x 74 tile.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "rklib/src/multiframe/field_deinterlace.h"

using namespace rklib;

namespace {

// The nine fields of one tile of a 720 x 576 frame as the deinterlaced frame cuts it: 146 pixels and 74 field
// lines with 38 of context on every side (222 x 150), a textured pan of 3 pixels per field. Throughput counts the
// field pixels of the tile (146 x 74) once per call; defaults strength 4, prior 0.03, count 2, balance 0.65.
constexpr int kW = 222, kH = 150, kTileW = 146, kTileH = 74;

template <class T>
T sampleAt(int x, int y, int t) {
  // The term x - 3 * t shifts the pattern three pixels per field time, which produces the pan.
  const int v = ((x - 3 * t) * 7919 / 13 + y * 104729 / 17) % 199 + 28;
  // 16s samples are the 8u value times 128.
  return static_cast<T>(sizeof(T) == 1 ? v : v * 128);
}

template <class T>
struct Tile {
  ScopedImg<PIMG<T>> owners[9];
  ScopedImg<PIMG<T>> fieldOut, linesOut;
  Tile() {
    // Index 0 is the centre field at time 0, indices 1..4 run back in time and 5..8 forward.
    static const int times[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
    for (int k = 0; k < 9; ++k) {
      allocImg(owners[k].get(), makeSize(kW, kH));
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) owners[k]->row(y)[x] = sampleAt<T>(x, 2 * y + (times[k] & 1), times[k]);
    }
    allocImg(fieldOut.get(), makeSize(kW, kH));
    allocImg(linesOut.get(), makeSize(kW, kH));
  }
  const PIMG<T>* f(int k) const { return owners[k].get(); }
};

// A tile worker keeps one workspace for all its tiles; the calls without one allocate their work images anew.
void field8u(benchmark::State& state) {
  Tile<unsigned char> t;
  FieldWorkspace<PIMG<unsigned char>> ws;
  for (auto _ : state) {
    // A nonzero argument passes the workspace ws, which is reused across iterations; zero calls
    // the overload without one.
    const int r = state.range(0) != 0
                      ? sr_DIField_8u(t.f(0), t.f(1), t.f(2), t.f(3), t.f(4), t.f(5), t.f(6), t.f(7), t.f(8),
                                      t.fieldOut.get(), t.linesOut.get(), 4.f, 0.03f, 2, 0.65f, 0, ws)
                      : sr_DIField_8u(t.f(0), t.f(1), t.f(2), t.f(3), t.f(4), t.f(5), t.f(6), t.f(7), t.f(8),
                                      t.fieldOut.get(), t.linesOut.get(), 4.f, 0.03f, 2, 0.65f, 0);
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, kTileW, kTileH);
}

void field16s(benchmark::State& state) {
  Tile<short> t;
  FieldWorkspace<PIMG<short>> ws;
  for (auto _ : state) {
    const int r = sr_DIField_16s(t.f(0), t.f(1), t.f(2), t.f(3), t.f(4), t.f(5), t.f(6), t.f(7), t.f(8),
                                 t.fieldOut.get(), t.linesOut.get(), 512.f, 0.03f, 2, 0.65f, 0, ws);
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, kTileW, kTileH);
}

void fieldYCbCr(benchmark::State& state) {
  ScopedImg<PIMG3<unsigned char>> owners[9], fieldOut, linesOut;
  static const int times[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
  for (int k = 0; k < 9; ++k) {
    allocImg3_8u(owners[k].get(), kW, kH);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          owners[k]->row(p, y)[x] = sampleAt<unsigned char>(x + 5 * p, 2 * y + (times[k] & 1), times[k]);
  }
  allocImg3_8u(fieldOut.get(), kW, kH);
  allocImg3_8u(linesOut.get(), kW, kH);
  const float sigmas[2] = {1.0f, 1.0f};
  FieldWorkspace<PIMG3<unsigned char>> ws;
  for (auto _ : state) {
    const int r = sr_DIFieldYCbCr(owners[0].get(), owners[1].get(), owners[2].get(), owners[3].get(), owners[4].get(),
                                  owners[5].get(), owners[6].get(), owners[7].get(), owners[8].get(), fieldOut.get(),
                                  linesOut.get(), 4.f, 0.03f, 1.0f, 2, 0.65f, sigmas, 0, ws);
    benchmark::DoNotOptimize(r);
  }
  qvbench::reportMegapixels(state, kTileW, kTileH);
}

BENCHMARK(field8u)->Name("FieldDeinterlace/tile/8u_C1/222x150")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(field8u)->Name("FieldDeinterlace/tile_own_work_images/8u_C1/222x150")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(field16s)->Name("FieldDeinterlace/tile/16s_C1/222x150")->Unit(benchmark::kMillisecond);
BENCHMARK(fieldYCbCr)->Name("FieldDeinterlace/tile/8u_P3/222x150")->Unit(benchmark::kMillisecond);

}  // namespace

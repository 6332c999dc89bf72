// Eight host threads, each deinterlacing its own tile of the same nine fields at the same time, as the tile
// workers of a deinterlaced frame do. Built with -DQV_TSAN=ON, run by hand: ThreadSanitizer reports any data race
// between the calls (shared tables, the read-only fields, the allocator hooks). Half of the threads keep a
// workspace for their calls, the other half let every call allocate its own work images.
//
// OpenMP runs one thread per team here: the OpenMP runtime is not instrumented, and the field deinterlacer opens no
// parallel region of its own; the host threads are what this program is about.
#include <omp.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "rklib/src/multiframe/field_deinterlace.h"

using namespace rklib;

namespace {

constexpr int kTileW = 120, kTileH = 80, kTiles = 8;

// Field k (0 the centre, 1 .. 4 the past, 5 .. 8 the future) of a pan of 3 pixels per field, all tiles side by side.
unsigned char sampleAt(int x, int y, int k) {
  static const int times[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
  const int t = times[k];
  const int line = 2 * y + (t & 1);
  return static_cast<unsigned char>(((x - 3 * t) * 7919 / 13 + line * 104729 / 17) % 199 + 28);
}

// Deinterlaces tile `tile` twice; returns the sum of the two results.
int runTile(const std::vector<PIMG<unsigned char>>& fields, int tile, bool keepWorkspace) {
  omp_set_num_threads(1);
  std::vector<PIMG<unsigned char>> views;
  for (const auto& f : fields) views.push_back(PIMG<unsigned char>{f.data + tile * kTileW, f.step, kTileW, kTileH});
  ScopedImg<PIMG<unsigned char>> fieldOut, linesOut;
  allocImg_8u(linesOut.get(), kTileW, kTileH);
  FieldWorkspace<PIMG<unsigned char>> workspace;
  int sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const auto* v = views.data();
    sum += keepWorkspace ? sr_DIField_8u(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], fieldOut.get(),
                                         linesOut.get(), 4.f, 0.03f, 2, 0.65f, pass, workspace)
                         : sr_DIField_8u(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], fieldOut.get(),
                                         linesOut.get(), 4.f, 0.03f, 2, 0.65f, pass);
  }
  return sum;
}

}  // namespace

int main() {
  std::vector<ScopedImg<PIMG<unsigned char>>> owners(9);
  std::vector<PIMG<unsigned char>> fields;
  for (int k = 0; k < 9; ++k) {
    allocImg_8u(owners[k].get(), kTileW * kTiles, kTileH);
    for (int y = 0; y < kTileH; ++y)
      for (int x = 0; x < kTileW * kTiles; ++x) owners[k]->row(y)[x] = sampleAt(x, y, k);
    fields.push_back(*owners[k]);
  }
  std::vector<int> results(kTiles, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTiles; ++t) threads.emplace_back([&, t] { results[t] = runTile(fields, t, t % 2 == 0); });
  for (auto& th : threads) th.join();
  int ok = 0;
  for (int t = 0; t < kTiles; ++t) {
    std::printf("tile %d: %d\n", t, results[t]);
    ok += results[t] == 2;
  }
  return ok == kTiles ? 0 : 1;
}

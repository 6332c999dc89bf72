// A 512 x 512 luma-like tile for the denoiser stage benchmarks: smooth shapes, edges and noise in 0.05..0.75.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "bench/support/report.h"
#include "bench/support/thread_count.h"
#include "foundation/img.h"

using namespace rk;

namespace qvbench {

inline constexpr int kTile = 512;

inline std::unique_ptr<GIMG<float>> makeTile() {
  auto img = std::make_unique<GIMG<float>>(kTile, kTile);
  std::uint32_t state = 12345;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      state = state * 1664525u + 1013904223u;
      const float noise = static_cast<float>(state >> 8) / 16777216.f - 0.5f;
      const float shape = 0.3f + 0.2f * std::sin(x * 0.03f) * std::cos(y * 0.02f) + ((x / 64 + y / 64) % 2) * 0.15f;
      img->row(y)[x] = shape + 0.08f * noise;
    }
  return img;
}

inline void copyTile(const GIMG<float>& from, GIMG<float>& to) {
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) to.row(y)[x] = from.row(y)[x];
}

// Time per iteration is the time per tile (reported in ms); the rate is in megapixels per second.
inline void reportTiles(benchmark::State& state) {
  reportMegapixels(state, kTile, kTile);
}

}  // namespace qvbench

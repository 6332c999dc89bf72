// Throughput counters shared by the benchmarks: megapixels per second and milliseconds per
// megapixel of a w x h image per iteration.
#pragma once

#include <benchmark/benchmark.h>

namespace qvbench {

inline void reportMegapixels(benchmark::State& state, int w, int h) {
  const double mp = double(w) * h * 1e-6;
  state.counters["MP/s"] = benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ms/MP"] =
      benchmark::Counter(mp * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace qvbench

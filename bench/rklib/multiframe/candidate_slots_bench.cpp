// The sorted insert of the candidate slots and of the accumulators, in the fused form and in the pass-per-slot
// form it replaced (hooks::useSlotPasses), on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/report.h"
#include "rklib/src/multiframe/candidate_slots.h"
#include "rklib/src/multiframe/mc_accumulator.h"

using namespace rklib;

namespace {

// A few candidates of w x h with pseudo-random costs and values, cycled through by the benchmarks.
struct Candidates {
  // Eight candidates are cycled through so that successive calls see different inputs.
  static constexpr int kCount = 8;
  std::vector<ScopedImg<PIMG<unsigned char>>> costs;
  std::vector<ScopedImg<PIMG3<unsigned char>>> values;
  Candidates(int w, int h) : costs(kCount), values(kCount) {
    std::uint32_t r = 12345;
    // A linear congruential step whose top 8 bits are returned, giving 0..255; costs take this
    // modulo 200, so they stay in 0..199.
    auto next = [&r] { return (r = r * 1664525u + 1013904223u) >> 24; };
    for (int n = 0; n < kCount; ++n) {
      allocImg_8u(costs[n].get(), w, h);
      allocImg3_8u(values[n].get(), w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          costs[n]->row(y)[x] = static_cast<unsigned char>(next() % 200);
          for (int k = 0; k < 3; ++k) values[n]->row(k, y)[x] = static_cast<unsigned char>(next());
        }
    }
  }
};

// Arguments are width, height, slot count K, and whether the pass-per-slot form is used. Candidate
// n % 8 is inserted into the same K slots on every iteration.
void insertKMinP3(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int K = static_cast<int>(state.range(2));
  const bool passes = state.range(3) != 0;
  Candidates c(w, h);
  std::vector<ScopedImg<PIMG<unsigned char>>> costOwners(K);
  std::vector<ScopedImg<PIMG3<unsigned char>>> valueOwners(K);
  std::vector<PIMG<unsigned char>> costSlots;
  std::vector<PIMG3<unsigned char>> valueSlots;
  for (int i = 0; i < K; ++i) {
    allocImg_8u(costOwners[i].get(), w, h);
    // Every cost slot starts at 255, above any candidate cost. If the fill fails, the benchmark is
    // skipped before any timing.
    if (setImg_8u(255, costOwners[i].get()) != prim::kOk) {
      state.SkipWithError("fill failed");
      return;
    }
    allocImg3_8u(valueOwners[i].get(), w, h);
    // The slot vectors hold PIMG records taken from the owners, laid out as the contiguous arrays
    // of K that the insert takes.
    costSlots.push_back(*costOwners[i]);
    valueSlots.push_back(*valueOwners[i]);
  }
  ScopedImg<PIMG<unsigned char>> mask;
  allocImg_8u(mask.get(), w, h);
  // The hook is set from the argument and reset to false after the loop, so later benchmarks run
  // the fused form.
  hooks::useSlotPasses(passes);
  int n = 0;
  for (auto _ : state) {
    insertKMinP3_8u(c.costs[n].get(), costSlots.data(), c.values[n].get(), valueSlots.data(), K, mask.get());
    // n cycles 0..7 and wraps back to the first candidate.
    n = (n + 1) % Candidates::kCount;
    // ClobberMemory keeps the writes into the slots from being optimised away.
    benchmark::ClobberMemory();
  }
  hooks::useSlotPasses(false);
  qvbench::reportMegapixels(state, w, h);
}

// Arguments are width, height, accumulator slot count, and the pass-per-slot flag; each iteration
// inserts one candidate over slots 0 to count - 1.
void accumulatorInsert(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int count = static_cast<int>(state.range(2));
  const bool passes = state.range(3) != 0;
  Candidates c(w, h);
  McAccumulator acc(w, h, 0, 0, count, true, false);
  hooks::useSlotPasses(passes);
  int n = 0;
  for (auto _ : state) {
    // The payload of a candidate is its cost image of the next draw, as a stand-in for the less smoothed cost.
    acc.insert(c.costs[n].get(), c.values[n].get(), c.costs[(n + 1) % Candidates::kCount].get(), 0, count - 1);
    n = (n + 1) % Candidates::kCount;
    benchmark::ClobberMemory();
  }
  hooks::useSlotPasses(false);
  qvbench::reportMegapixels(state, w, h);
}

void accumulatorFinish(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int count = static_cast<int>(state.range(2));
  Candidates c(w, h);
  McAccumulator acc(w, h, 0, 0, count, true, true);
  // Before timing, 2 * count inserts are made (24 for count 12), with payloads three candidates
  // ahead, so finish runs on an accumulator whose slots have all been written.
  for (int n = 0; n < 2 * count; ++n)
    acc.insert(c.costs[n % Candidates::kCount].get(), c.values[n % Candidates::kCount].get(),
               c.costs[(n + 3) % Candidates::kCount].get(), 0, count - 1);
  ScopedImg<PIMG3<unsigned char>> target;
  allocImg3_8u(target.get(), w, h);
  // The target planes hold (x + y + k) truncated to 8 bits.
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) target->row(k, y)[x] = static_cast<unsigned char>(x + y + k);
  for (auto _ : state) {
    acc.finish(20.f, 0.3f, target.get(), nullptr, 0, count - 1);
    benchmark::ClobberMemory();
  }
  qvbench::reportMegapixels(state, w, h);
}

// The last argument is 0 for the fused form and 1 for the pass-per-slot form; the other values
// match.
BENCHMARK(insertKMinP3)->Name("CandidateSlots/insertKMinP3_fused/8u_P3_K8/720x576")->Args({720, 576, 8, 0});
BENCHMARK(insertKMinP3)->Name("CandidateSlots/insertKMinP3_passes/8u_P3_K8/720x576")->Args({720, 576, 8, 1});
BENCHMARK(accumulatorInsert)->Name("McAccumulator/insert_fused/8u_P3_12slots_payload/720x576")->Args({720, 576, 12, 0});
BENCHMARK(accumulatorInsert)
    ->Name("McAccumulator/insert_passes/8u_P3_12slots_payload/720x576")
    ->Args({720, 576, 12, 1});
// A tile-sized region, whose slots stay in the caches.
BENCHMARK(accumulatorInsert)->Name("McAccumulator/insert_fused/8u_P3_12slots_payload/256x144")->Args({256, 144, 12, 0});
// This is the pass-per-slot partner of the 256 x 144 fused run above.
BENCHMARK(accumulatorInsert)
    ->Name("McAccumulator/insert_passes/8u_P3_12slots_payload/256x144")
    ->Args({256, 144, 12, 1});
BENCHMARK(accumulatorFinish)->Name("McAccumulator/finish/8u_P3_12slots_payload/720x576")->Args({720, 576, 12});

}  // namespace

// The 2x engine end to end through the C interface at its defaults: every iteration steps one source period, so
// the engine fetches one new source frame, computes the 2x frame and writes it to the host's buffer.
#include <benchmark/benchmark.h>

#include "bench/support/engine_host.h"
#include "qvrestore.h"

namespace {

template <class T>
void rez2x(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const qvbench::ThreadCount threads(static_cast<int>(state.range(2)));
  using Host = qvbench::EngineHost<T>;
  Host& host = qvbench::sharedHost<T>(w, h, false);
  EngineHandle* engine = qvRez2XInit(&Host::fetch, nullptr, &host, Host::kPeriod, 0, w, h, sizeof(T) == 1 ? 1 : 2);
  qvRez2XParam(engine, Host::kPeriod, 4.f, 0.f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
  qvbench::timeOutputFrames(state, engine, host, &qvRez2XProc, 2 * w, 2 * h, Host::kPeriod, 4);
  ObjFree(engine);
}

BENCHMARK(rez2x<unsigned char>)->Name("Engines/Rez2X/8u")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(rez2x<short>)->Name("Engines/Rez2X/16s")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(qvbench::baselineCopy<rez2x<unsigned char>>)
    ->Name("Engines/Rez2X/8u/baseline_copy")
    ->Apply(qvbench::engineBaselineCopy);

}  // namespace

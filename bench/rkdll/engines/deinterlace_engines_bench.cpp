// The deinterlacing engines end to end through the C interface at their defaults: every iteration steps half a
// source period (one output frame per field), so the deinterlace-only engine computes one progressive frame and the
// deinterlace-then-2x engine one progressive frame and one 2x frame, fetching a source frame every second time.
#include <benchmark/benchmark.h>

#include "bench/support/engine_host.h"
#include "qvrestore.h"

namespace {

template <class T>
void deint(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const qvbench::ThreadCount threads(static_cast<int>(state.range(2)));
  auto& host = qvbench::sharedHost<T>(w, h, true);
  constexpr int kPeriod = qvbench::EngineHost<T>::kPeriod;
  EngineHandle* engine =
      qvDeintInit(&qvbench::EngineHost<T>::fetch, nullptr, &host, kPeriod, 0, w, h, sizeof(T) == 1 ? 1 : 2);
  qvDeintParam(engine, 1, 2, 4.f, 0.03f, 0.65f, kPeriod);
  qvbench::timeOutputFrames(state, engine, host, &qvDeintProc, w, h, kPeriod / 2, 6);
  ObjFree(engine);
}

template <class T>
void rezDI2X(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const qvbench::ThreadCount threads(static_cast<int>(state.range(2)));
  auto& host = qvbench::sharedHost<T>(w, h, true);
  constexpr int kPeriod = qvbench::EngineHost<T>::kPeriod;
  EngineHandle* engine =
      qvRezDI2XInit(&qvbench::EngineHost<T>::fetch, nullptr, &host, kPeriod, 0, w, h, sizeof(T) == 1 ? 1 : 2);
  qvRezDI2XParam(engine, kPeriod, 1, 2, 4.f, 0.03f, 0.65f, 4.f, 0.f, 0.65f, 1.1f, 1.1f, 3, 1, 0, 0);
  qvbench::timeOutputFrames(state, engine, host, &qvRezDI2XProc, 2 * w, 2 * h, kPeriod / 2, 8);
  ObjFree(engine);
}

BENCHMARK(deint<unsigned char>)->Name("Engines/Deint/8u")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(deint<short>)->Name("Engines/Deint/16s")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(rezDI2X<unsigned char>)->Name("Engines/RezDI2X/8u")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(rezDI2X<short>)->Name("Engines/RezDI2X/16s")->Apply(qvbench::engineSizesAndThreads);
BENCHMARK(qvbench::baselineCopy<deint<unsigned char>>)
    ->Name("Engines/Deint/8u/baseline_copy")
    ->Apply(qvbench::engineBaselineCopy);
BENCHMARK(qvbench::baselineCopy<rezDI2X<unsigned char>>)
    ->Name("Engines/RezDI2X/8u/baseline_copy")
    ->Apply(qvbench::engineBaselineCopy);

}  // namespace

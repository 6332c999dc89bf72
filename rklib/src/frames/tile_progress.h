// The tile region of an output frame: every tile runs on the OpenMP threads (dynamic schedule, one tile at a time)
// after a call of the host's progress callback, as long as every earlier call of the region returned 0.
#pragma once

#include <atomic>

#include "prim/core/cpu.h"
#include "foundation/parallel.h"
#include "foundation/trace.h"
#include "rklib/src/frames/frame_fetch.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Runs tile(k) for k = 0 .. tiles - 1. Before each tile, inside the library's lock and while no call has returned
// non-zero, the progress callback (null: always continue) is called with `user` and its result kept (and traced as
// "CB: Progress  rc=" with traceProgress); a tile starts only while the kept result is 0. The calls never overlap
// but come from the worker threads. Returns the kept result: 0 when every tile ran, else the first non-zero value.
// The first exception of a tile is carried out after the region; no tile starts after it.
template <class Tile>
int runTilesWithProgress(int tiles, ProgressCallback progress, void* user, bool traceProgress, Tile&& tile) {
  std::atomic<int> stop{0};  // read without the lock before each tile's work
  ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < tiles; ++k)
      errors.run([&] {
        QV_CRITICAL {
          if (stop.load() == 0) {
            const int rc = progress != nullptr ? progress(user) : 0;
            stop.store(rc);
            if (traceProgress) traceInt("CB: Progress  rc=", rc);
          }
        }
        if (stop.load() == 0) tile(k);
      });
  }
  errors.rethrow();
  return stop.load();
}

}  // namespace rklib

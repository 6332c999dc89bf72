/*
 * Tests the export guard and the parallel helpers. guardedCall maps any escaping exception, or any
 * deferred error, to its failure status. ParallelErrors carries the first exception of an OpenMP
 * loop out to the caller once. FpModeScope turns denormal flushing on for each worker thread.
 */
#include "foundation/export_guard.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <stdexcept>

#include "prim/core/cpu.h"
#include "foundation/parallel.h"

using namespace rk;

namespace {

TEST(ExportGuard, MapsEveryEscapeToTheFailureStatus) {
  EXPECT_EQ(rk::guardedCall("t", -1, [] { return 1; }), 1);
  EXPECT_EQ(rk::guardedCall("t", -1, []() -> int { throw 102; }), -1);
  EXPECT_EQ(rk::guardedCall("t", -2, []() -> int { throw MemoryException(); }), -2);
  EXPECT_EQ(rk::guardedCall("t", -3, []() -> int { throw std::bad_alloc(); }), -3);
  EXPECT_EQ(rk::guardedCall("t", -4, []() -> int { throw std::runtime_error("x"); }), -4);
}

TEST(ExportGuard, DeferredDestructorFailureBecomesFailureStatus) {
  EXPECT_EQ(rk::guardedCall("t", 0, [] {
              // The error is recorded rather than thrown, as a destructor would do, and the guard
              // still reports failure although the callback returned 1.
              rk::recordDeferredError(103);
              return 1;
            }),
            0);
  EXPECT_EQ(rk::takeDeferredError(), 0);  // taken by the guard
}

TEST(ParallelErrors, FirstExceptionLeavesTheRegionAndLaterIterationsAreSkipped) {
  rk::ParallelErrors errors;
  std::atomic<int> ran{0};
#pragma omp parallel for schedule(static, 1) num_threads(4)
  for (int i = 0; i < 1000; ++i)
    errors.run([&] {
      ran.fetch_add(1);
      if (i == 3) throw 111;
    });
  EXPECT_TRUE(errors.failed());
  EXPECT_LT(ran.load(), 1000);
  try {
    errors.rethrow();
    FAIL();
  } catch (int code) {
    EXPECT_EQ(code, 111);
  }
  EXPECT_NO_THROW(errors.rethrow());  // rethrown once
}

TEST(FpModeScope, WorkersFlushDenormalsAndRestoreAfter) {
  prim::setFlushToZero(false);
  prim::setDenormalsAreZero(false);
  std::atomic<int> flushed{0};
#pragma omp parallel num_threads(4)
  {
    prim::FpModeScope fp;
    volatile float tiny = 1e-38f;
    // 1e-41 is below the smallest normal float, so it reads as zero only while flushing is on for
    // this thread.
    volatile float product = tiny * 1e-3f;
    if (product == 0.f && prim::flushToZero() && prim::denormalsAreZero()) flushed.fetch_add(1);
  }
  EXPECT_EQ(flushed.load(), omp_get_max_threads() < 4 ? omp_get_max_threads() : 4);
  EXPECT_FALSE(prim::flushToZero());
}

}  // namespace

// Carrying exceptions out of OpenMP regions.
//
//   rk::ParallelErrors errors;
//   #pragma omp parallel for
//   for (int i = 0; i < n; ++i) errors.run([&] { work(i); });
//   errors.rethrow();
//
// The first exception is kept; iterations that start after it are skipped; per-iteration RAII objects are
// destroyed as usual. rethrow() throws the kept exception on the calling thread after the region.
//
// Every parallel region also opens a prim::FpModeScope per thread (flush-to-zero, denormals-are-zero), and every
// critical section in the library uses the one private name below, never the unnamed lock a host may share:
//
//   #pragma omp parallel
//   {
//     prim::FpModeScope fp;
//   #pragma omp for schedule(dynamic, 1)
//     for (...) errors.run([&] { ...; QV_CRITICAL { shared += part; } });
//   }
#define QV_CRITICAL _Pragma("omp critical(qvrestore_lock)")
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "prim/core/cpu.h"

namespace rk {

class ParallelErrors {
 public:
  template <class F>
  void run(F&& body) noexcept {
    if (failed_.load(std::memory_order_relaxed)) return;
    try {
      std::forward<F>(body)();
    } catch (...) {
      keep(std::current_exception());
    }
  }

  bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

  void rethrow() {
    if (first_) std::rethrow_exception(std::exchange(first_, nullptr));
  }

 private:
  void keep(std::exception_ptr e) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_) first_ = std::move(e);
    failed_.store(true, std::memory_order_relaxed);
  }

  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr first_;
};

// Runs body(first, last) over bands of rows that together cover 0 .. rows - 1 of an image `width` samples wide:
// spread over a parallel region of its own (static schedule, bands of at least kMinBandSamples samples) when the
// caller runs outside every parallel region, in one band on the calling thread otherwise (inside a tile loop, for
// example) or when the image is small. For row-wise work whose result does not depend on the split; the first
// exception is carried out.
inline constexpr long long kMinBandSamples = 1 << 15;

// The number of bands forRowBands makes of `rows` rows `width` samples wide: 1 inside a parallel region.
inline int rowBands(int rows, int width) {
  if (rows <= 0) return 1;
  const int threads = omp_in_parallel() ? 1 : omp_get_max_threads();
  const long long minRows = std::max(1LL, kMinBandSamples / std::max(width, 1));
  return static_cast<int>(std::clamp(rows / minRows, 1LL, std::max(threads, 1) * 4LL));
}

// forRowBands with the band's index: body(band, first, last), band < rowBands(rows, width), so that a caller can
// hand each band scratch it prepared beforehand.
template <class Body>
void forIndexedRowBands(int rows, int width, Body&& body) {
  if (rows <= 0) return;
  const int bands = rowBands(rows, width);
  const auto range = [&](int b, int* first, int* last) {
    *first = static_cast<int>(static_cast<long long>(rows) * b / bands);
    *last = static_cast<int>(static_cast<long long>(rows) * (b + 1) / bands);
  };
  if (bands == 1) {
    prim::FpModeScope fp;
    body(0, 0, rows);
    return;
  }
  ParallelErrors errors;
#pragma omp parallel
  {
    prim::FpModeScope fp;
#pragma omp for schedule(static)
    for (int b = 0; b < bands; ++b)
      errors.run([&] {
        int first = 0, last = 0;
        range(b, &first, &last);
        body(b, first, last);
      });
  }
  errors.rethrow();
}

template <class Body>
void forRowBands(int rows, int width, Body&& body) {
  forIndexedRowBands(rows, width, [&](int, int first, int last) { body(first, last); });
}

// Runs body(k) for k = 0 .. count - 1 inside a team's work (a tile, say): 1 .. are offered to the team as tasks
// first, the calling thread starts on 0 meanwhile and, at the end of the group, runs whichever no other thread took,
// so that threads that ran out of work of their own take part of this. Outside a parallel region every one runs on
// the calling thread. Each opens a prim::FpModeScope; the first exception is carried out.
template <class Body>
void runTeamTasks(int count, Body&& body) {
  const auto task = [&](int k) {
    prim::FpModeScope fp;
    body(k);
  };
  ParallelErrors errors;
#pragma omp taskgroup
  {
    for (int k = 1; k < count; ++k) {
#pragma omp task default(shared) firstprivate(k)
      errors.run([&] { task(k); });
    }
    errors.run([&] { task(0); });
  }
  errors.rethrow();
}

// runTeamTasks over `bands` bands of rows covering 0 .. rows - 1: body(band, first, last).
template <class Body>
void runBandTasks(int bands, int rows, Body&& body) {
  runTeamTasks(bands, [&](int b) {
    body(b, static_cast<int>(static_cast<long long>(rows) * b / bands),
         static_cast<int>(static_cast<long long>(rows) * (b + 1) / bands));
  });
}

}  // namespace rk

// Running a piece of a test with a chosen OpenMP thread count.
#pragma once

#include <omp.h>

namespace qvtest {

// Returns run() computed with `threads` OpenMP threads; the previous count is restored after.
template <class Run>
auto withThreads(int threads, Run run) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  auto result = run();
  omp_set_num_threads(saved);
  return result;
}

}  // namespace qvtest

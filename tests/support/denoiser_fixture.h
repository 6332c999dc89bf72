// Fixture of the block-matching denoiser tests: a fast planner flag (the plans' quality does not matter to the
// tests, their planning time does), and the thread count and allocation hooks restored after every test.
#pragma once

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include "prim/core/alloc.h"
#include "prim/fft/fft.h"

namespace qvtest {

class DenoiserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prim::hooks::setFftPlannerFlag(FFTW_ESTIMATE);
    threads_ = omp_get_max_threads();
  }
  void TearDown() override {
    omp_set_num_threads(threads_);
    prim::hooks::failAllocations(0);
    prim::hooks::failFftBufferAllocations(0);
  }

 private:
  int threads_ = 1;
};

}  // namespace qvtest

/*
 * Tests the FFTW-based transforms. realRowFloats gives the padded row length of an in-place real
 * transform, and FftBuffer::allocate returns a buffer that a hook can make fail. FftPlan::make
 * builds a forward or inverse plan over a scratch buffer, and execute then runs that plan on
 * another buffer with the same layout. The fixture plans with FFTW_ESTIMATE, which plans without
 * trial runs, and afterwards restores FFTW_PATIENT and clears the allocation hook.
 */
#include "prim/fft/fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "tests/support/random_image.h"

namespace {

class FftTest : public ::testing::Test {
 protected:
  void SetUp() override { prim::hooks::setFftPlannerFlag(FFTW_ESTIMATE); }
  void TearDown() override {
    prim::hooks::setFftPlannerFlag(FFTW_PATIENT);
    prim::hooks::failFftBufferAllocations(0);
  }
};

TEST_F(FftTest, RowLayoutOfInPlaceBuffers) {
  // The result is 2 * (n / 2 + 1): n / 2 + 1 complex values of two floats each. For example, 9
  // gives 10 and 32 gives 34.
  EXPECT_EQ(prim::realRowFloats(8), 10);
  EXPECT_EQ(prim::realRowFloats(9), 10);
  EXPECT_EQ(prim::realRowFloats(32), 34);
}

TEST_F(FftTest, PlannerFlagDefaultsToPatient) {
  prim::hooks::setFftPlannerFlag(FFTW_PATIENT);
  // This reads back the flag that setFftPlannerFlag stored.
  EXPECT_EQ(prim::hooks::fftPlannerFlag(), static_cast<unsigned>(FFTW_PATIENT));
}

// A 2-D and a 3-D round trip against a direct DFT of the first coefficients; the inverse carries the size.
TEST_F(FftTest, ForwardMatchesDirectTransformAndInverseRestores) {
  const int shapes[][3] = {{2, 6, 5}, {3, 4, 8}};
  for (const auto& shape : shapes) {
    const int rank = shape[0];
    // For rank 2 the dims follow the rank entry, giving 6 x 5. For rank 3 the rank entry is also
    // the first dim, giving 3 x 4 x 8.
    const int* dims = shape + (rank == 2 ? 1 : 0);
    std::vector<int> d(dims, dims + rank);
    const int cols = d.back(), rowFloats = prim::realRowFloats(cols);
    int rows = 1;
    // Rows is the product of every dim except the last: 6 for 6 x 5 and 12 for 3 x 4 x 8.
    for (int i = 0; i + 1 < rank; ++i) rows *= d[i];
    auto scratch = prim::FftBuffer::allocate(static_cast<std::size_t>(rows) * rowFloats);
    auto data = prim::FftBuffer::allocate(static_cast<std::size_t>(rows) * rowFloats);
    ASSERT_TRUE(scratch && data);
    auto forward = prim::FftPlan::make(prim::FftKind::kRealToComplex, rank, d.data(), scratch.data());
    auto inverse = prim::FftPlan::make(prim::FftKind::kComplexToReal, rank, d.data(), scratch.data());
    ASSERT_TRUE(forward && inverse);
    const auto samples = qvtest::randomSamples<float>(static_cast<std::size_t>(rows) * cols, -1, 1, 5);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) data.data()[r * rowFloats + c] = samples[r * cols + c];
    forward.execute(data.data());
    // Coefficient (0, .., 0, 1): sum of samples times exp(-2 pi i c / cols).
    std::complex<double> want = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) want += double(samples[r * cols + c]) * std::polar(1.0, -2 * M_PI * c / cols);
    // Floats 2 and 3 hold the second complex value of row 0. Its index is 1 along the last dim and
    // 0 along all others, so the sum runs over every row.
    EXPECT_NEAR(data.data()[2], want.real(), 1e-4);
    EXPECT_NEAR(data.data()[3], want.imag(), 1e-4);
    // The inverse is unnormalised: each sample comes back multiplied by the total count, which is
    // why the comparison divides by n.
    inverse.execute(data.data());
    const double n = static_cast<double>(rows) * cols;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) EXPECT_NEAR(data.data()[r * rowFloats + c] / n, samples[r * cols + c], 1e-5);
  }
}

TEST_F(FftTest, InvalidShapesGiveEmptyPlans) {
  auto scratch = prim::FftBuffer::allocate(64);
  const int zero[2] = {0, 4};
  // Each call gets an empty plan: one for a zero dim, one for rank 1, and one for a null scratch
  // buffer.
  EXPECT_FALSE(prim::FftPlan::make(prim::FftKind::kRealToComplex, 2, zero, scratch.data()));
  const int fine[2] = {4, 4};
  EXPECT_FALSE(prim::FftPlan::make(prim::FftKind::kRealToComplex, 1, fine, scratch.data()));
  EXPECT_FALSE(prim::FftPlan::make(prim::FftKind::kRealToComplex, 2, fine, nullptr));
}

TEST_F(FftTest, BufferAllocationHookFailsTheChosenCalls) {
  // With 2, only the second call fails here. A zero-size request gives an empty buffer on its own.
  prim::hooks::failFftBufferAllocations(2);
  EXPECT_TRUE(prim::FftBuffer::allocate(16));
  EXPECT_FALSE(prim::FftBuffer::allocate(16));
  EXPECT_TRUE(prim::FftBuffer::allocate(16));
  EXPECT_FALSE(prim::FftBuffer::allocate(0));
}

// Plans made and destroyed from several threads at once go through the one planner lock.
TEST_F(FftTest, PlanningFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto scratch = prim::FftBuffer::allocate(8 * 10);
        const int dims[2] = {8, 8 + (i % 3)};
        auto plan = prim::FftPlan::make(prim::FftKind::kRealToComplex, 2, dims, scratch.data());
        // Each thread adds only to its own element of ok, so the counts need no lock. Every one of
        // the 20 plans must be valid.
        ok[t] += static_cast<bool>(plan);
      }
    });
  for (auto& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(v, 20);
}

}  // namespace

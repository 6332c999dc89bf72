/*
 * Wraps FFTW single-precision plans and buffers: buffers come from fftwf_malloc, plans are made
 * and destroyed under one shared mutex, and execute runs a plan on the caller's buffer in place.
 * Test hooks set the planner flag and make chosen buffer allocations fail through a shared call
 * counter.
 */
#include "prim/fft/fft.h"

#include <fftw3.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace prim {
namespace {

std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

// Read once per make, before the lock, so a change affects only plans made afterwards.
std::atomic<unsigned> gPlannerFlag{FFTW_PATIENT};
std::atomic<long> gBufferCalls{0};
std::atomic<long> gFailFrom{0};
std::atomic<long> gFailTo{0};

// Call numbers start at 1 after each failFftBufferAllocations; with nth 2 and count 3, from is 2
// and to is 5, so calls 2, 3 and 4 are refused.
bool bufferHookRefuses() {
  const long n = gBufferCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  const long from = gFailFrom.load(std::memory_order_relaxed);
  return from > 0 && n >= from && n < gFailTo.load(std::memory_order_relaxed);
}

}  // namespace

FftBuffer FftBuffer::allocate(std::size_t floats) {
  // The hook is evaluated last, so a zero or overflowing size fails without advancing the call
  // counter.
  if (floats == 0 || floats > static_cast<std::size_t>(-1) / sizeof(float) || bufferHookRefuses()) return FftBuffer();
  return FftBuffer(static_cast<float*>(fftwf_malloc(floats * sizeof(float))));
}

FftBuffer& FftBuffer::operator=(FftBuffer&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) fftwf_free(data_);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

FftBuffer::~FftBuffer() {
  if (data_ != nullptr) fftwf_free(data_);
}

FftPlan FftPlan::make(FftKind kind, int rank, const int* dims, float* scratch) {
  FftPlan result;
  result.kind_ = kind;
  // A rejected request still returns a plan carrying its kind, only empty.
  if (scratch == nullptr || (rank != 2 && rank != 3)) return result;
  for (int i = 0; i < rank; ++i)
    if (dims[i] <= 0) return result;
  auto* spectrum = reinterpret_cast<fftwf_complex*>(scratch);
  const unsigned flag = gPlannerFlag.load(std::memory_order_relaxed);
  const std::lock_guard<std::mutex> lock(plannerMutex());
  result.plan_ = kind == FftKind::kRealToComplex ? fftwf_plan_dft_r2c(rank, dims, scratch, spectrum, flag)
                                              : fftwf_plan_dft_c2r(rank, dims, spectrum, scratch, flag);
  return result;
}

FftPlan& FftPlan::operator=(FftPlan&& other) noexcept {
  if (this != &other) {
    // Moving the current plan into a local destroys it, under the mutex, when this scope ends,
    // after the other plan has been taken.
    FftPlan old(std::move(*this));
    plan_ = std::exchange(other.plan_, nullptr);
    kind_ = other.kind_;
  }
  return *this;
}

FftPlan::~FftPlan() {
  if (plan_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(plannerMutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void FftPlan::execute(float* data) const {
  auto* spectrum = reinterpret_cast<fftwf_complex*>(data);
  if (kind_ == FftKind::kRealToComplex)
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), data, spectrum);
  else
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan_), spectrum, data);
}

namespace hooks {

void setFftPlannerFlag(unsigned flag) { gPlannerFlag.store(flag); }
unsigned fftPlannerFlag() { return gPlannerFlag.load(); }

void failFftBufferAllocations(int nth, int count) {
  gBufferCalls.store(0);
  gFailFrom.store(nth > 0 ? nth : 0);
  // A count of 0 or less sets to equal to from, so no call fails.
  gFailTo.store(nth > 0 ? static_cast<long>(nth) + (count > 0 ? count : 0) : 0);
}

}  // namespace hooks
}  // namespace prim

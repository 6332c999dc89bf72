// Real-to-complex and complex-to-real transforms in single precision, in place, on FFTW 3.
//
// Plans are made (and destroyed) under one process-wide mutex, since the planner is not thread-safe and two
// hosts' threads may build denoisers at once. A plan is made in place on a scratch buffer and then executed on
// any other buffer from FftBuffer::allocate (same alignment) with the new-array functions, from several threads at
// once. A real buffer of `rows` x `cols` samples has rows of `realRowFloats(cols)` floats, the in-place layout.
#pragma once

#include <cstddef>

namespace prim {

// Floats per row of an in-place real-to-complex buffer: cols rounded down to even, plus 2.
inline int realRowFloats(int cols) { return (cols & ~1) + 2; }

// Floats from fftwf_malloc; empty when the memory could not be had. Move-only.
class FftBuffer {
 public:
  FftBuffer() = default;
  static FftBuffer allocate(std::size_t floats);
  FftBuffer(FftBuffer&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  FftBuffer& operator=(FftBuffer&& other) noexcept;
  FftBuffer(const FftBuffer&) = delete;
  FftBuffer& operator=(const FftBuffer&) = delete;
  ~FftBuffer();

  float* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  explicit FftBuffer(float* data) : data_(data) {}
  float* data_ = nullptr;
};

enum class FftKind { kRealToComplex, kComplexToReal };

// An owned plan for an in-place transform of dims[0] x ... x dims[rank-1] real samples (rank 2 or 3). The
// result of the complex-to-real direction is not normalised. Move-only; empty when planning failed.
class FftPlan {
 public:
  FftPlan() = default;
  // Plans on `scratch` (which the planner overwrites), with the current planner flag.
  static FftPlan make(FftKind kind, int rank, const int* dims, float* scratch);
  FftPlan(FftPlan&& other) noexcept : plan_(other.plan_), kind_(other.kind_) { other.plan_ = nullptr; }
  FftPlan& operator=(FftPlan&& other) noexcept;
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;
  ~FftPlan();

  explicit operator bool() const { return plan_ != nullptr; }
  // Transforms `data` in place; thread-safe. data must come from FftBuffer::allocate.
  void execute(float* data) const;

 private:
  void* plan_ = nullptr;
  FftKind kind_ = FftKind::kRealToComplex;
};

namespace hooks {

// Planner flag for plans made after the call: FFTW_PATIENT by default. Tests and benchmarks select a faster
// one (FFTW_ESTIMATE) to keep planning time down; the transforms' results then differ in the last bits.
void setFftPlannerFlag(unsigned flag);
unsigned fftPlannerFlag();
// Makes buffer allocations number nth .. nth + count - 1, counted from this call, fail; nth <= 0 switches off.
void failFftBufferAllocations(int nth, int count = 1);

}  // namespace hooks
}  // namespace prim

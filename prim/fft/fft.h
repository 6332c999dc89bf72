// Real-to-complex and complex-to-real transforms in single precision, in place, on FFTW 3.
//
// Plans are made (and destroyed) under one process-wide mutex, since the planner is not thread-safe and two
// hosts' threads may build denoisers at once. A plan is made in place on a scratch buffer and then executed on
// any other buffer from Buffer::allocate (same alignment) with the new-array functions, from several threads at
// once. A real buffer of `rows` x `cols` samples has rows of `realRowFloats(cols)` floats, the in-place layout.
#pragma once

#include <cstddef>

namespace prim::fft {

// Floats per row of an in-place real-to-complex buffer: cols rounded down to even, plus 2.
inline int realRowFloats(int cols) { return (cols & ~1) + 2; }

// Floats from fftwf_malloc; empty when the memory could not be had. Move-only.
class Buffer {
 public:
  Buffer() = default;
  static Buffer allocate(std::size_t floats);
  Buffer(Buffer&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  float* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  explicit Buffer(float* data) : data_(data) {}
  float* data_ = nullptr;
};

enum class Kind { kRealToComplex, kComplexToReal };

// An owned plan for an in-place transform of dims[0] x ... x dims[rank-1] real samples (rank 2 or 3). The
// result of the complex-to-real direction is not normalised. Move-only; empty when planning failed.
class Plan {
 public:
  Plan() = default;
  // Plans on `scratch` (which the planner overwrites), with the current planner flag.
  static Plan make(Kind kind, int rank, const int* dims, float* scratch);
  Plan(Plan&& other) noexcept : plan_(other.plan_), kind_(other.kind_) { other.plan_ = nullptr; }
  Plan& operator=(Plan&& other) noexcept;
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  ~Plan();

  explicit operator bool() const { return plan_ != nullptr; }
  // Transforms `data` in place; thread-safe. data must come from Buffer::allocate.
  void execute(float* data) const;

 private:
  void* plan_ = nullptr;
  Kind kind_ = Kind::kRealToComplex;
};

namespace testing {

// Planner flag for plans made after the call: FFTW_PATIENT by default. Tests and benchmarks select a faster
// one (FFTW_ESTIMATE) to keep planning time down; the transforms' results then differ in the last bits.
void setPlannerFlag(unsigned flag);
unsigned plannerFlag();
// Makes buffer allocations number nth .. nth + count - 1, counted from this call, fail; nth <= 0 switches off.
void failBufferAllocations(int nth, int count = 1);

}  // namespace testing
}  // namespace prim::fft

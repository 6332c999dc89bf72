/*
 * Detects the x86 instruction-set level with compiler builtins and caches it in an atomic for the
 * dispatch queries. Keeps two process-wide test switches that choose kernels, and reads and writes
 * the flush-to-zero and denormals-are-zero bits of MXCSR. On other targets detection gives
 * kGeneric, and the mode functions do nothing and report false.
 */
#include "prim/core/cpu.h"

#include <atomic>

#include "prim/core/status.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define PRIM_X86 1
#endif

namespace prim {
namespace {

// The value -1 means initDispatch has not run yet.
std::atomic<int> gDispatched{-1};
std::atomic<bool> gReferenceKernels{false};
std::atomic<bool> gBaselineKernels{false};

#if PRIM_X86
// MXCSR bit 15 is flush-to-zero and bit 6 is denormals-are-zero.
constexpr unsigned kFtzBit = 1u << 15;
constexpr unsigned kDazBit = 1u << 6;

void setBit(unsigned bit, bool on) {
  const unsigned csr = _mm_getcsr();
  // Read-modify-write keeps the other bits of the register, such as the rounding mode and the
  // exception masks.
  _mm_setcsr(on ? (csr | bit) : (csr & ~bit));
}
#endif

}  // namespace

CpuLevel detectCpu() {
#if PRIM_X86
  __builtin_cpu_init();
  // Levels are tested best first, so the first hit is the highest level supported.
  if (__builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return CpuLevel::kSse41;
  if (__builtin_cpu_supports("ssse3")) return CpuLevel::kSsse3;
  if (__builtin_cpu_supports("sse3")) return CpuLevel::kSse3;
  if (__builtin_cpu_supports("sse2")) return CpuLevel::kSse2;
#endif
  return CpuLevel::kGeneric;
}

int initDispatch() {
  // The kernels are compiled once for the baseline; the level is kept for diagnostics and for kernels that
  // choose a wider path at run time.
  gDispatched.store(static_cast<int>(detectCpu()));
  return kOk;
}

CpuLevel dispatchedCpu() {
  const int level = gDispatched.load();
  // Until initDispatch has run, each call detects the processor afresh.
  return level < 0 ? detectCpu() : static_cast<CpuLevel>(level);
}

bool wideKernels() {
  // The baseline switch overrides the processor. Otherwise the enum order decides, and only kAvx2
  // qualifies.
  return !gBaselineKernels.load(std::memory_order_relaxed) && dispatchedCpu() >= CpuLevel::kAvx2;
}

bool referenceKernels() { return gReferenceKernels.load(std::memory_order_relaxed); }

namespace hooks {
void useReferenceKernels(bool on) { gReferenceKernels.store(on, std::memory_order_relaxed); }
void useBaselineKernels(bool on) { gBaselineKernels.store(on, std::memory_order_relaxed); }
}  // namespace hooks

#if PRIM_X86
void setFlushToZero(bool on) { setBit(kFtzBit, on); }
void setDenormalsAreZero(bool on) { setBit(kDazBit, on); }
bool flushToZero() { return (_mm_getcsr() & kFtzBit) != 0; }
bool denormalsAreZero() { return (_mm_getcsr() & kDazBit) != 0; }

// The whole register is saved and written back on destruction, so nested scopes each restore the
// mode they found.
FpModeScope::FpModeScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtzBit | kDazBit); }
FpModeScope::~FpModeScope() { _mm_setcsr(saved_); }
#else
void setFlushToZero(bool) {}
void setDenormalsAreZero(bool) {}
bool flushToZero() { return false; }
bool denormalsAreZero() { return false; }
FpModeScope::FpModeScope() : saved_(0) {}
FpModeScope::~FpModeScope() {}
#endif

}  // namespace prim

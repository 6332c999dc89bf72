// Processor detection, dispatch start-up and the floating-point mode switches of the primitives layer.
#pragma once

namespace prim {

// Instruction-set level the layer runs on, best first wins.
enum class CpuLevel : int { kGeneric = 0, kSse2 = 1, kSse3 = 2, kSsse3 = 3, kSse41 = 4, kAvx2 = 5 };

CpuLevel detectCpu();
// Chooses the kernels for the detected processor once; returns kOk (0). Safe to call again.
int initDispatch();
CpuLevel dispatchedCpu();

// True where the processor runs AVX2 and the tests have not held the kernels to their baseline copy: the families
// that compile their row loops a second time for AVX2 (prim/core/wide.h) then run that copy.
bool wideKernels();

// True while the tests have selected the portable scalar kernels, which every family with a vectorised row loop
// keeps as its reference; false (the vectorised loops) otherwise. Both give identical bytes.
bool referenceKernels();

// Flush-to-zero and denormals-are-zero for the calling thread.
void setFlushToZero(bool on);
void setDenormalsAreZero(bool on);
bool flushToZero();
bool denormalsAreZero();

// Switches both on for the calling thread for its lifetime and restores the previous mode after. Every
// parallel region opens one per thread, so results never depend on which thread computed them.
class FpModeScope {
 public:
  FpModeScope();
  ~FpModeScope();
  FpModeScope(const FpModeScope&) = delete;
  FpModeScope& operator=(const FpModeScope&) = delete;

 private:
  unsigned saved_;
};

namespace hooks {

// Selects the scalar reference kernels (true) or the vectorised row loops (false, the default) of every family that
// has both. Process-wide: set it between calls, never while another thread runs a primitive.
void useReferenceKernels(bool on);

// Holds the families with an AVX2 copy of their row loops to the baseline copy (true) or lets them take the AVX2 copy
// where the processor has it (false, the default). Both copies give identical bytes. Process-wide, as above.
void useBaselineKernels(bool on);

// use(on) for its lifetime, then use(false) again: the default kernels.
template <void (*Use)(bool)>
class KernelScope {
 public:
  explicit KernelScope(bool on) { Use(on); }
  ~KernelScope() { Use(false); }
  KernelScope(const KernelScope&) = delete;
  KernelScope& operator=(const KernelScope&) = delete;
};
using BaselineKernelScope = KernelScope<useBaselineKernels>;
using ReferenceKernelScope = KernelScope<useReferenceKernels>;

}  // namespace hooks
}  // namespace prim

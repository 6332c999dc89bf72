// The library's error model, and the codes it throws.
//
// - Primitives (prim::) return a prim::Status, kOk on success. The type is [[nodiscard]] and every call site
//   checks it through checkStatus, which throws what the caller's contract names for a failed step: an image code
//   below in the guarded-image code (102 for image work, 108 for vector and pyramid buffers, ...), MemoryException
//   in the plain-record code. No status is stored and left unread. A status obtained inside a critical section is
//   checked once the section is left (an exception must not leave one). Primitives built from other primitives
//   pass a failed status on.
// - Kernels and filter objects throw those codes (plain ints) or MemoryException; the small results their
//   contracts give (1/0 of the kernels, 0/2/4/5 of the filter objects, 0/2048+ of the frame code) are returned.
// - Destructors never throw: a failure found there (a corrupted guard) is recorded with recordDeferredError.
// - Each export and engine entry point runs through guardedCall (export_guard.h), which turns whatever reaches
//   it, and any deferred error, into that function's documented failure result. Nothing crosses the C boundary.
#pragma once

#include "prim/core/status.h"

namespace rk {

enum ErrorCode : int {
  kErrBandBuffer = 100,       // band buffer not obtained, or a band-buffer callback missing
  kErrImageAlloc = 102,       // image pixel memory not allocated
  kErrGuard = 103,            // an image guard row or a per-thread work-buffer guard overwritten
  kErrBandGuard = 104,        // band-buffer or grid guard overwritten
  kErrFftPlan = 106,          // transform plan not created
  kErrFftBuffer = 107,        // transform buffer not allocated
  kErrVectorAlloc = 108,      // vector, pyramid or kernel buffer not allocated
  kErrMatchBuffer = 111,      // block-matching work buffer not allocated
  kErrImageAllocWide = 112,   // image not allocated, width above 3000
  kErrImageAllocTall = 113,   // image not allocated, height above 3000
  kErrChromaDenoiser = 115,   // chroma wavelet denoiser not allocated
  kErrChromaDenoise = 116,    // chroma wavelet denoise failed
  kErrJpegBuffer = 401,       // JPEG work buffer not allocated
  kErrDumpBuffer = 404        // dump row buffer not allocated
};

// Throws `failure` (a MemoryException, or whatever else the caller's contract throws) when a primitive did not
// succeed.
template <class Failure>
inline void checkStatus(prim::Status status, Failure failure) {
  if (status != prim::kOk) throw failure;
}

// The image codes travel as plain ints, which is what the exports catch.
inline void checkStatus(prim::Status status, ErrorCode code) {
  if (status != prim::kOk) throw static_cast<int>(code);
}

// A destructor that finds a failure it may not throw (a corrupted guard) records its code here; the export
// that is running turns it into its failure status. Process-wide and sticky until taken.
void recordDeferredError(int code) noexcept;
// Returns the first recorded code and clears it, or 0 when none was recorded.
int takeDeferredError() noexcept;

}  // namespace rk

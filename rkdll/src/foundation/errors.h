// Integer failure codes the library throws, and the deferred-error flag that destructors report through.
#pragma once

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

// A destructor that finds a failure it may not throw (a corrupted guard) records its code here; the export
// that is running turns it into its failure status. Process-wide and sticky until taken.
void recordDeferredError(int code) noexcept;
// Returns the first recorded code and clears it, or 0 when none was recorded.
int takeDeferredError() noexcept;

}  // namespace rk

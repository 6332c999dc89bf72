// Lucy-Richardson deconvolution of a one-channel float region with a separable kernel.
//
// The state is made for a largest working region (the source size plus kernelSize - 1 in each direction) and
// can run any region that fits. Each iteration, on the source extended by (kernelSize - 1) / 2 replicated
// samples on every side (convolutions replicate the extended region's edges in turn):
//   blurred  = kernel * estimate
//   ratio    = observed / blurred where |blurred| > threshold, else 1
//   estimate = estimate . (kernel' * ratio)        (kernel' the mirrored kernel, the adjoint)
// starting from estimate = observed. The kernel is colKernel(j) x rowKernel(i).
#pragma once

#include <cstddef>
#include <memory>

#include "prim/core/geometry.h"

namespace prim {

struct DeconvLRState;
void deconvLRFree(DeconvLRState* state) noexcept;
struct DeconvLRStateDeleter {
  void operator()(DeconvLRState* state) const noexcept { deconvLRFree(state); }
};
using DeconvLRStatePtr = std::unique_ptr<DeconvLRState, DeconvLRStateDeleter>;

// kernelSize odd and positive; maxRoi positive; threshold not negative (infinity: no division at all). kMemErr when the
// work memory cannot be had; *state is set only on success.
Status deconvLRInit(const float* rowKernel, const float* colKernel, int kernelSize, Size maxRoi, float threshold,
                    DeconvLRStatePtr* state);

// Runs `iterations` (0 or more) from src into dst over roi; roi plus kernelSize - 1 must fit the state's
// largest region (kSizeErr otherwise). src and dst may be the same region.
Status deconvLR(const float* src, std::ptrdiff_t srcStep, float* dst, std::ptrdiff_t dstStep, Size roi, int iterations,
                DeconvLRState* state);

namespace hooks {

// Runs every kernel size through the general per-tap loops instead of the fixed-size ones (identical results).
void useGenericDeconvTaps(bool on);

}  // namespace hooks
}  // namespace prim

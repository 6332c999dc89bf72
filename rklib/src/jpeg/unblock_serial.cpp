/*
 * Runs the shifted round trips of the artefact remover one after another in the calling thread,
 * sharing one CopyScratch, and can denoise the scaled average before it is written back. The
 * shared steps from unblock.h run in the same order as in qn_unblock: open, then each round trip
 * followed by its accumulate, then scaleAverage and writeBack. The optional post-filter sits
 * between the last two.
 */
#include "rklib/src/jpeg/unblock_serial.h"

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/jpeg/unblock.h"
#include "rklib/src/oriented/tdwl_1s.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

// Example: strength {0, 0, 0.1} with maxGain {1, 1, 1} wants the filter because 0.1 > 0.05.
// Strengths all at most 0.05 with gains all at most 1 skip it.
bool postFilterWanted(const float strength[3], const float maxGain[3]) {
  for (int k = 0; k < 3; ++k)
    if (maxGain[k] > 1.0f || strength[k] > 0.05f) return true;
  return false;
}

// Denoises each channel of the (scaled) average in place on 16-bit samples, coarse scale to fine.
void postFilter(PIMG<float>* accum, bool is16bit, const float strength[3], const float maxGain[3]) {
  const int w = accum->width, h = accum->height;
  const prim::Size size{w, h};
  float noise[3];
  // The average is already at the host's scale, so for 16-bit images the noise strength is
  // multiplied by 128 to match.
  for (int k = 0; k < 3; ++k) noise[k] = is16bit ? strength[k] * 128.0f : strength[k];

  ScopedImg<PIMG<short>> samples, plane;
  allocImg(samples.get(), makeSize(w, h), 3);
  allocImg_16s(plane.get(), w, h);
  checkStatus(prim::convert(accum->data, accum->step, samples->data, samples->step, size, 3), MemoryException{});
  static const float kSigmas[3][2] = {{4.0f, 4.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}};
  for (int c = 0; c < 3; ++c) {
    checkStatus(prim::extractChannel(samples->data, samples->step, 3, c, plane->data, plane->step, size),
                MemoryException{});
    // Pass p uses sigma kSigmas[p], noise[p] and maxGain[p], the same for every channel, going
    // from sigma 4 down to 1.
    for (int pass = 0; pass < 3; ++pass)
      tdwldn_16s_C1IR(plane.get(), kSigmas[pass], 0, noise[pass], 3.0f, maxGain[pass], 0.1f, 4);
    checkStatus(prim::insertChannel(plane->data, plane->step, samples->data, samples->step, 3, c, size),
                MemoryException{});
  }
  checkStatus(prim::convert(samples->data, samples->step, accum->data, accum->step, size, 3), MemoryException{});
}

}  // namespace

int unblockSerial(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
                  int unblockMode, int shiftStep, const float strength[3], const float maxGain[3]) {
  if (strength == nullptr || maxGain == nullptr) return 0;
  Call call;
  if (!call.open(HostImage{pixels, is16bit != 0, pixelStep, rowStep, width, height}, unblockMode, shiftStep)) return 0;
  if (call.empty()) return call.shifts.count;

  // One canvas and coding buffer for all the round trips, made one after another.
  CopyScratch scratch;
  // No extra bytes are asked for beyond the canvas size, unlike the 128 that qn_unblock adds.
  scratch.prepare(*call.work, 0);
  int trips = 0;
  for (int e = 0; e < call.shifts.count; ++e, ++trips) {
    roundTripShifted(*call.work, call.shifts.left[e], call.shifts.top[e], call.mode, quality, &scratch);
    accumulate(scratch.canvas(), call.shifts.left[e], call.shifts.top[e], call.accum.get());
  }

  // Scaling comes before the post-filter so that it works on samples at the host's scale;
  // writeBack then stores the result.
  scaleAverage(call.accum.get(), trips, call.host.is16bit);
  if (postFilterWanted(strength, maxGain)) postFilter(call.accum.get(), call.host.is16bit, strength, maxGain);
  writeBack(*call.accum, call.host);
  return trips;
}

}  // namespace rklib

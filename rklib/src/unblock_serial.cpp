/*
 * Reduces block artefacts in an 8- or 16-bit three-channel image by averaging round trips at
 * several shifts. Each shift-table entry round-trips the work image and accumulates the result at
 * its shift into a float image. The sum is scaled to an average, optionally denoised per channel,
 * and written back to the caller's pixels.
 */
#include "rklib/src/unblock_serial.h"

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "rklib/src/tdwl_1s.h"
#include "rklib/src/unblock.h"

namespace {

// e.g. strengths {0, 0, 0.06} with all gains at 1 enable the filter.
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
  // 16-bit noise is scaled by 128; e.g. a strength of 0.5 gives 64.
  for (int k = 0; k < 3; ++k) noise[k] = is16bit ? strength[k] * 128.0f : strength[k];

  ScopedImg<PIMG<short>> samples, plane;
  allocImg(samples.get(), makeSize(w, h), 3);
  allocImg_16s(plane.get(), w, h);
  prim::convert(accum->data, accum->step, samples->data, samples->step, size, 3);
  static const float kSigmas[3][2] = {{4.0f, 4.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}};
  for (int c = 0; c < 3; ++c) {
    prim::extractChannel(samples->data, samples->step, 3, c, plane->data, plane->step, size);
    // The sigmas go 4, 2, 1, and noise and maxGain are indexed by pass, not by channel.
    for (int pass = 0; pass < 3; ++pass)
      tdwldn_16s_C1IR(plane.get(), kSigmas[pass], 0, noise[pass], 3.0f, maxGain[pass], 0.1f, 4);
    prim::insertChannel(plane->data, plane->step, samples->data, samples->step, 3, c, size);
  }
  prim::convert(samples->data, samples->step, accum->data, accum->step, size, 3);
}

}  // namespace

int unblockSerial(int is16bit, void* pixels, int pixelStep, int rowStep, int width, int height, int quality,
                  int unblockMode, int shiftStep, const float strength[3], const float maxGain[3]) {
  using namespace rk::unblock;
  const HostImage host{pixels, is16bit != 0, pixelStep, rowStep, width, height};
  // Null arrays or arguments that argsValid rejects give 0 before any allocation.
  if (strength == nullptr || maxGain == nullptr || !argsValid(host, shiftStep)) return 0;
  const Mode mode = decodeMode(unblockMode);
  const ShiftTable shifts = makeShiftTable(shiftStep);
  // An empty image returns the shift count and leaves the pixels untouched.
  if (width == 0 || height == 0) return shifts.count;

  ScopedImg<PIMG<unsigned char>> work;
  loadWorkImage(host, work.get());
  ScopedImg<PIMG<float>> accum;
  allocAccumulator(*work, accum.get());

  CopyScratch scratch;
  scratch.prepare(*work, 0);
  int trips = 0;
  // trips ends equal to shifts.count, and scaleAverage divides the sum by it.
  for (int e = 0; e < shifts.count; ++e, ++trips) {
    roundTripShifted(*work, shifts.left[e], shifts.top[e], mode, quality, &scratch);
    accumulate(scratch.canvas(), shifts.left[e], shifts.top[e], accum.get());
  }

  scaleAverage(accum.get(), trips, host.is16bit);
  if (postFilterWanted(strength, maxGain)) postFilter(accum.get(), host.is16bit, strength, maxGain);
  writeBack(*accum, host);
  return trips;
}

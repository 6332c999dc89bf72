/*
 * Denoises 16-bit images in place with a bank of oriented filters. prepareInput fills the float
 * input and, outside direct mode, a low-pass image. For every orientation, the even and odd
 * responses are computed over the interior. A gain is derived from their magnitudes less the
 * noise, then clamped by clampGain with minGain and maxGain. Gain times the even response is
 * summed into a float accumulator, which is finally written back to the image. The single-plane
 * version gives each sample its own gain per orientation; the three-plane version sums the planes'
 * terms into one gain that all planes share.
 */
#include "rklib/src/oriented/tdwl_1s.h"

#include <cmath>

#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/core/saturate.h"
#include "foundation/errors.h"
#include "rklib/src/filters/tvgauss11.h"
#include "rklib/src/oriented/oriented_kernels.h"
#include "rklib/src/oriented/tdwl_steps.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {


prim::Size sizeOf(int width, int height) { return prim::Size{width, height}; }

}  // namespace

int tdwldn_16s_C1IR(PIMG<short>* img, const float lowSigma[2], int medianType, float noise, float scale, float maxGain,
                    float minGain, int orientations) {
  if (img == nullptr || lowSigma == nullptr || !sizeAccepted(img->data, img->width, img->height)) return 0;
  // The input is rejected only when both conditions hold: a near-zero noise passes while scale is
  // at least 0.5.
  if (noise < 1e-20f && scale < 0.5f) return 0;
  const OrientedBank* bank = orientedBank(orientations);
  // Only 4 or 8 orientations have a bank; any other count returns 0.
  if (bank == nullptr) return 0;
  const int w = img->width, h = img->height;

  // ScopedImg releases the images on every exit, including when an allocation throws part way
  // through.
  ScopedImg<PIMG<short>> low, detail;
  ScopedImg<PIMG<float>> input, even, odd, accum;
  allocImg_16s(low.get(), w, h);
  allocImg_16s(detail.get(), w, h);
  allocImg_32f(input.get(), w, h);
  allocImg_32f(even.get(), w, h);
  allocImg_32f(odd.get(), w, h);
  allocImg_32f(accum.get(), w, h);

  // Here direct mode looks at lowSigma[0] alone; the three-plane version needs both entries below
  // 0.2.
  const bool direct = lowSigma[0] < 0.2f;
  prepareInput(img, direct, lowSigma, medianType, low.get(), detail.get(), input.get());

  const ImgRect in = interiorOf(w, h);
  // Only the interior is summed, so only the interior is cleared.
  checkStatus(prim::set(0.0f, accum->row(in.y) + in.x, accum->step, sizeOf(in.width, in.height)), MemoryException{});
  const float m = noiseMultiplier(1.0f, noise, scale);
  for (int k = 0; k < orientations; ++k) {
    // orientedResponses overwrites even and odd across the interior for each orientation, so they
    // need no clearing between passes.
    orientedResponses(*bank, k, *input, even.get(), odd.get(), in);
    for (int y = in.y; y < in.y + in.height; ++y) {
      const float* __restrict e = even->row(y);
      const float* __restrict o = odd->row(y);
      float* __restrict acc = accum->row(y);
#pragma omp simd
      for (int x = in.x; x < in.x + in.width; ++x) {
        // Worked case noise 10, |e| + |o| = 30 and multiplier m: the value before the clamp is 20
        // m. Responses weaker than the noise give a negative value before the clamp.
        const float g = clampGain((std::fabs(e[x]) + std::fabs(o[x]) - noise) * m, minGain, maxGain);
        acc[x] += g * e[x];
      }
    }
  }

  // The low-pass image is handed over only outside direct mode.
  storeInterior(*accum, direct ? nullptr : low.get(), img);
  return 1;
}

int tdwldn_16sRGB_P3IR(PIMG3<short>* img, const float lowSigma[2], int medianType, const float noise[3],
                       const float scale[3], float maxGain, float minGain, int orientations) {
  if (img == nullptr || lowSigma == nullptr || noise == nullptr || scale == nullptr) return 0;
  // The size is checked on plane 0; planes 1 and 2 only need to have data.
  if (!sizeAccepted(img->data[0], img->width, img->height) || img->data[1] == nullptr || img->data[2] == nullptr)
    return 0;
  const OrientedBank* bank = orientedBank(orientations);
  if (bank == nullptr) return 0;
  const int w = img->width, h = img->height;

  ScopedImg<PIMG3<short>> low, detail;
  ScopedImg<PIMG3<float>> input, even, accum;
  ScopedImg<PIMG<float>> odd, gain;
  allocImg3_16s(low.get(), w, h);
  allocImg3_16s(detail.get(), w, h);
  allocImg3_32f(input.get(), w, h);
  allocImg3_32f(even.get(), w, h);
  allocImg3_32f(accum.get(), w, h);
  allocImg_32f(odd.get(), w, h);
  allocImg_32f(gain.get(), w, h);

  const bool direct = lowSigma[0] < 0.2f && lowSigma[1] < 0.2f;
  prepareInput(img, direct, lowSigma, medianType, low.get(), detail.get(), input.get());
  // In detail mode the whole accumulator starts as the low-pass, so its border already holds the
  // output; direct mode starts from zero.
  for (int p = 0; p < 3; ++p) {
    if (direct)
      checkStatus(prim::set(0.0f, accum->data[p], accum->step, sizeOf(w, h)), MemoryException{});
    else
      checkStatus(prim::convert(low->data[p], low->step, accum->data[p], accum->step, sizeOf(w, h)), MemoryException{});
  }

  const ImgRect in = interiorOf(w, h);
  float m[3];
  // The multiplier takes 0.33333334 where the single-plane version passes 1, together with each
  // plane's own noise and scale.
  for (int p = 0; p < 3; ++p) m[p] = noiseMultiplier(0.33333334f, noise[p], scale[p]);
  for (int k = 0; k < orientations; ++k) {
    // The gain is cleared per orientation, because it sums all three planes' terms for this
    // orientation only.
    checkStatus(prim::set(0.0f, gain->row(in.y) + in.x, gain->step, sizeOf(in.width, in.height)), MemoryException{});
    for (int p = 0; p < 3; ++p) {
      const PIMG<float> src{input->data[p], input->step, w, h};
      PIMG<float> e{even->data[p], even->step, w, h};
      // odd is a single plane reused by every plane, because it is consumed in the loop just
      // below. even keeps all three planes, since each one is needed after the shared gain is
      // complete.
      orientedResponses(*bank, k, src, &e, odd.get(), in);
      const float n = noise[p], mp = m[p];
      for (int y = in.y; y < in.y + in.height; ++y) {
        const float* __restrict er = e.row(y);
        const float* __restrict o = odd->row(y);
        float* __restrict g = gain->row(y);
#pragma omp simd
        for (int x = in.x; x < in.x + in.width; ++x) g[x] += (std::fabs(er[x]) + std::fabs(o[x]) - n) * mp;
      }
    }
    // The gain is clamped only after all three planes have added to it; it then multiplies each
    // plane's even response.
    for (int y = in.y; y < in.y + in.height; ++y) {
      float* __restrict g = gain->row(y);
#pragma omp simd
      for (int x = in.x; x < in.x + in.width; ++x) g[x] = clampGain(g[x], minGain, maxGain);
      for (int p = 0; p < 3; ++p) {
        const float* __restrict e = even->row(p, y);
        float* __restrict acc = accum->row(p, y);
#pragma omp simd
        for (int x = in.x; x < in.x + in.width; ++x) acc[x] += g[x] * e[x];
      }
    }
  }

  // Direct mode leaves the frame as it is; in detail mode the accumulator's frame holds the low-pass.
  const ImgRect out = direct ? in : ImgRect{0, 0, w, h};
  // The float accumulator is converted back into the 16-bit frame over out.
  for (int p = 0; p < 3; ++p)
    checkStatus(prim::convert(accum->row(p, out.y) + out.x, accum->step, img->row(p, out.y) + out.x, img->step,
                              sizeOf(out.width, out.height)),
                MemoryException{});
  return 1;
}

}  // namespace rklib

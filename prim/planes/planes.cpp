/*
 * Splits interleaved 3- or 4-sample pixels into three float planes with a scale and an offset, and
 * merges three float planes back into 3-sample pixels with rounding and saturation. Each function
 * checks its pointer arrays, then every plane, then the interleaved region, and returns at the
 * first failure without writing. Rows are reached through byte steps, so the planes in a merge may
 * each use a different step.
 */
#include "prim/planes/planes.h"

#include <cstdint>

#include "prim/core/saturate.h"

namespace prim {

template <class T>
Status deinterleaveScaled(const T* src, std::ptrdiff_t srcStep, int channels, int firstChannel,
                          float* const planes[3], std::ptrdiff_t planeStep, Size size, float scale, float offset) {
  if (planes == nullptr) return kNullPtr;
  // For 4-sample pixels firstChannel may be 0 or 1. The three moved samples are then either 0..2
  // or 1..3, and the remaining sample is never read.
  if ((channels != 3 && channels != 4) || firstChannel < 0 || firstChannel + 3 > channels) return kChannelErr;
  for (int c = 0; c < 3; ++c) {
    // The planes share planeStep, so each one is checked against the same step and size.
    const Status s = checkRegion(planes[c], planeStep, size, sizeof(float));
    if (s != kOk) return s;
  }
  const Status s = checkRegion(src, srcStep, size, sizeof(T) * channels);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    // __restrict asserts that the source and the three planes do not overlap. The caller must keep
    // that promise, or the results are undefined.
    const T* __restrict in = rowAt(src, srcStep, y) + firstChannel;
    float* __restrict p0 = rowAt(planes[0], planeStep, y);
    float* __restrict p1 = rowAt(planes[1], planeStep, y);
    float* __restrict p2 = rowAt(planes[2], planeStep, y);
    // Each branch has a constant stride of 3 or 4, which keeps the indexing fixed inside its loop.
    if (channels == 3) {
#pragma omp simd
      for (int x = 0; x < size.width; ++x) {
        p0[x] = static_cast<float>(in[3 * x]) * scale + offset;
        p1[x] = static_cast<float>(in[3 * x + 1]) * scale + offset;
        p2[x] = static_cast<float>(in[3 * x + 2]) * scale + offset;
      }
    } else {
      for (int x = 0; x < size.width; ++x) {
        p0[x] = static_cast<float>(in[4 * x]) * scale + offset;
        p1[x] = static_cast<float>(in[4 * x + 1]) * scale + offset;
        p2[x] = static_cast<float>(in[4 * x + 2]) * scale + offset;
      }
    }
  }
  return kOk;
}

template <class T>
Status interleaveRounded(const float* const planes[3], const std::ptrdiff_t planeSteps[3], T* dst,
                         std::ptrdiff_t dstStep, Size size) {
  if (planes == nullptr || planeSteps == nullptr) return kNullPtr;
  for (int c = 0; c < 3; ++c) {
    const Status s = checkRegion(planes[c], planeSteps[c], size, sizeof(float));
    if (s != kOk) return s;
  }
  // The destination always holds three samples per pixel, whatever channel count the planes came
  // from.
  const Status s = checkRegion(dst, dstStep, size, sizeof(T) * 3);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const float* p0 = rowAt(planes[0], planeSteps[0], y);
    const float* p1 = rowAt(planes[1], planeSteps[1], y);
    const float* p2 = rowAt(planes[2], planeSteps[2], y);
    T* out = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x) {
      // Each plane value is converted on its own. Out-of-range values are clamped to T rather than
      // wrapped.
      out[3 * x] = saturate<T>(p0[x]);
      out[3 * x + 1] = saturate<T>(p1[x]);
      out[3 * x + 2] = saturate<T>(p2[x]);
    }
  }
  return kOk;
}

#define PRIM_INSTANTIATE(T)                                                                                        \
  template Status deinterleaveScaled<T>(const T*, std::ptrdiff_t, int, int, float* const[3], std::ptrdiff_t, Size, \
                                        float, float);                                                             \
  template Status interleaveRounded<T>(const float* const[3], const std::ptrdiff_t[3], T*, std::ptrdiff_t, Size);
PRIM_INSTANTIATE(std::uint8_t)
PRIM_INSTANTIATE(std::uint16_t)
#undef PRIM_INSTANTIATE

}  // namespace prim

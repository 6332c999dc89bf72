/*
 * Copies chosen samples of interleaved integer pixels into float pixels with a scale and an
 * offset, and writes float pixels back into those samples with saturation and an upper bound. Both
 * templates check the channel layout first and the two regions second, and return the first
 * failing status before any memory is touched. They then walk the rows by byte step, with the
 * integer-side row pointer advanced by `first`. Samples outside the moved run are skipped by the
 * stride.
 */
#include "prim/pixels/samples.h"

#include <cstdint>

#include "prim/core/saturate.h"

namespace prim {

namespace {

Status checkChannels(int channels, int first, int moved) {
  // Example: channels 4 with moved 2 fails here, since only 1 or 3 samples may be moved.
  if (channels < 1 || channels > 4 || (moved != 1 && moved != 3)) return kChannelErr;
  // Example: channels 4, first 1, moved 3 passes (1 + 3 = 4); first 2 fails (5 > 4).
  if (first < 0 || first + moved > channels) return kChannelErr;
  return kOk;
}

}  // namespace

template <class S>
Status loadSamples(const S* src, std::ptrdiff_t srcStep, int channels, int first, float* dst, std::ptrdiff_t dstStep,
                   int dstChannels, Size size, float scale, float offset) {
  Status s = checkChannels(channels, first, dstChannels);
  // The integer pixel spans all `channels` samples, e.g. 4 × uint16 = 8 bytes, while a float pixel
  // is dstChannels × 4 bytes.
  if (s == kOk) s = checkRegions(src, srcStep, sizeof(S) * channels, dst, dstStep, sizeof(float) * dstChannels, size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    // With channels 4 and first 1, x 2 and c 0 read sample 9, which is channel 1 of pixel 2.
    const S* in = rowAt(src, srcStep, y) + first;
    float* out = rowAt(dst, dstStep, y);
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < dstChannels; ++c) {
        // Keeping the multiply and the add in separate statements stops them being contracted into
        // one fused operation.
        const float product = static_cast<float>(in[static_cast<std::ptrdiff_t>(x) * channels + c]) * scale;
        out[static_cast<std::ptrdiff_t>(x) * dstChannels + c] = product + offset;
      }
  }
  return kOk;
}

template <class D>
Status storeSamples(const float* src, std::ptrdiff_t srcStep, int srcChannels, D* dst, std::ptrdiff_t dstStep,
                    int channels, int first, Size size, D ceiling) {
  Status s = checkChannels(channels, first, srcChannels);
  if (s == kOk) s = checkRegions(src, srcStep, sizeof(float) * srcChannels, dst, dstStep, sizeof(D) * channels, size);
  if (s != kOk) return s;
  for (int y = 0; y < size.height; ++y) {
    const float* in = rowAt(src, srcStep, y);
    D* out = rowAt(dst, dstStep, y) + first;
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < srcChannels; ++c) {
        const D v = saturate<D>(in[static_cast<std::ptrdiff_t>(x) * srcChannels + c]);
        // Example: uint16 with ceiling 4095 turns 5000.4 into 5000 and then into 4095.
        out[static_cast<std::ptrdiff_t>(x) * channels + c] = v > ceiling ? ceiling : v;
      }
  }
  return kOk;
}

#define PRIM_INSTANTIATE(T)                                                                                            \
  template Status loadSamples<T>(const T*, std::ptrdiff_t, int, int, float*, std::ptrdiff_t, int, Size, float, float); \
  template Status storeSamples<T>(const float*, std::ptrdiff_t, int, T*, std::ptrdiff_t, int, int, Size, T);
PRIM_INSTANTIATE(std::uint8_t)
PRIM_INSTANTIATE(std::uint16_t)
#undef PRIM_INSTANTIATE

}  // namespace prim

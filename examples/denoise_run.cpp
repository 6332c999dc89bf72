#include "examples/denoise_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace example {
namespace {

void* bandAlloc(int size, void*) { return std::malloc(static_cast<std::size_t>(size)); }
void bandFree(void* block, void*) { std::free(block); }

// 16-bit samples reach the library at half scale (see denoise_run.h).
void scaleSamples16(Image& image, bool down) {
  auto* s = reinterpret_cast<std::uint16_t*>(image.pixels.data());
  const std::size_t n = image.pixels.size() / 2;
  for (std::size_t i = 0; i < n; ++i)
    s[i] = down ? static_cast<std::uint16_t>((s[i] + 1u) >> 1) : static_cast<std::uint16_t>(std::min(65535u, s[i] * 2u));
}

}  // namespace

NoiseProfile profileForNoise(double levels, double meanLuma) {
  // Luma is 0.299 R + 0.587 G + 0.114 B in studio swing (219 / 255 of full scale): independent noise of equal
  // deviation on R, G and B shrinks to 0.668 x 219 / 255 of it.
  const double luma = levels / 255.0 * 0.6682 * 219.0 / 255.0;
  NoiseProfile p{};
  p.v[0] = p.v[3] = static_cast<float>(meanLuma);
  p.v[1] = static_cast<float>(luma);
  p.v[4] = static_cast<float>(0.35 * luma);
  return p;
}

int estimateNoise(const Image& image, NoiseProfile& profile) {
  if (image.bits != 16)
    return qvDenoiseEstNoise(image.pixels.data(), 1, image.stride(), image.width, image.height, &profile);
  Image half = image;
  scaleSamples16(half, true);
  return qvDenoiseEstNoise(half.pixels.data(), 3, half.stride(), half.width, half.height, &profile);
}

int denoiseImage(Image& image, const NoiseProfile& profile, const DenoiseOptions& o, DenoiseCache** cache,
                 ProgressFn progress, void* userData) {
  if (image.bits == 16) scaleSamples16(image, true);
  DenoiseRequest request{};
  request.pixelType = image.bits == 16 ? 3 : 1;
  request.src = image.pixels.data();
  request.srcStride = image.stride();
  request.dst = image.pixels.data();  // in place
  request.dstStride = image.stride();
  request.width = image.width;
  request.height = image.height;
  request.bandAlloc = &bandAlloc;
  request.bandFree = &bandFree;
  request.progress = progress;
  request.userData = userData;
  const int result = qvDenoiseVk5(&request, &profile, o.lumaStrength, o.lumaSmoothing, o.detailSize, o.sharpening,
                                  o.chromaMedianRadius, o.chromaThreshold, o.chromaSmoothing, o.cbReduction,
                                  o.crReduction, o.addedGrain, o.gainFloor, cache);
  if (image.bits == 16) scaleSamples16(image, false);
  return result;
}

}  // namespace example

/*
 * Runs the library's noise estimate and denoise on whole RGB images with 8- or 16-bit samples. Any
 * 16-bit samples are halved before each library call and doubled back after the in-place denoise.
 * estimateImageNoise refines the plain estimate with a second estimate over 2 x 2 means of the
 * estimate's window. profileForNoise builds a profile from a known noise level instead, and either
 * profile then feeds denoiseImage.
 */
#include "examples/denoise_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace example {
namespace {

// The library hands over an int size, which is widened for malloc; the second argument is not
// used.
void* bandAlloc(int size, void*) { return std::malloc(static_cast<std::size_t>(size)); }
void bandFree(void* block, void*) { std::free(block); }

// 16-bit samples reach the library at half scale (see denoise_run.h).
void scaleSamples16(Image& image, bool down) {
  // Halving rounds half up (3 -> 2, 65535 -> 32768); doubling saturates, so 32768 comes back as
  // 65535, not 65536.
  auto* s = reinterpret_cast<std::uint16_t*>(image.pixels.data());
  const std::size_t n = image.pixels.size() / 2;
  for (std::size_t i = 0; i < n; ++i)
    s[i] = down ? static_cast<std::uint16_t>((s[i] + 1u) >> 1) : static_cast<std::uint16_t>(std::min(65535u, s[i] * 2u));
}

// Start and length of the estimate's window along an axis of n pixels (as qvDenoiseEstNoise documents it).
std::pair<int, int> estimateWindow(int n) {
  // The window is centred and its length is a multiple of 4: n = 1001 gives {0, 1000}, and n =
  // 3000 gives {476, 2048}.
  if (n < 2048) return {0, n / 4 * 4};
  return {(n - 2048) / 4 * 2, 2048};
}

double sampleAt(const Image& image, std::size_t index) {
  // For 8-bit images the index counts bytes; for 16-bit images it counts samples, each copied out
  // of two bytes in host order.
  if (image.bits != 16) return image.pixels[index];
  std::uint16_t s;
  std::memcpy(&s, image.pixels.data() + 2 * index, 2);
  return s;
}

// The 2 x 2 means of the estimate's window as a 16-bit image (8-bit samples scaled by 257), rounded.
Image halfSizeWindow(const Image& image) {
  const auto [x0, w] = estimateWindow(image.width);
  const auto [y0, h] = estimateWindow(image.height);
  Image half;
  half.width = w / 2;
  half.height = h / 2;
  half.bits = 16;
  half.pixels.resize(static_cast<std::size_t>(half.stride()) * static_cast<std::size_t>(half.height));
  // Dividing by 4 turns the sum into a mean; the extra 257 maps an 8-bit 255 to 65535.
  const double scale = image.bits == 16 ? 0.25 : 257.0 / 4.0;
  const std::size_t rowSamples = static_cast<std::size_t>(image.width) * 3;
  std::size_t out = 0;
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width * 3; ++x, ++out) {
      // This is channel x % 3 of the block's top-left pixel; +3 is the pixel to its right and
      // +rowSamples the row below.
      const std::size_t top = static_cast<std::size_t>(y0 + 2 * y) * rowSamples + static_cast<std::size_t>(x0) * 3 +
                              static_cast<std::size_t>(x / 3) * 6 + static_cast<std::size_t>(x % 3);
      const double sum = sampleAt(image, top) + sampleAt(image, top + 3) + sampleAt(image, top + rowSamples) +
                         sampleAt(image, top + rowSamples + 3);
      const auto v = static_cast<std::uint16_t>(std::min(65535.0, std::nearbyint(sum * scale)));
      std::memcpy(half.pixels.data() + 2 * out, &v, 2);
    }
  return half;
}

}  // namespace

NoiseProfile profileForNoise(double levels, double meanLuma) {
  // For example, 10 levels gives 10 / 255 x 0.47686 x 1.25 ≈ 0.0234.
  const double luma = levels / 255.0 * kLumaNoisePerRgbNoise * kEstimateReading;
  NoiseProfile p{};
  p.v[0] = p.v[3] = static_cast<float>(meanLuma);
  p.v[1] = static_cast<float>(luma);
  p.v[4] = static_cast<float>(kHalfSizeNoise * luma);
  return p;
}

int estimateNoise(const Image& image, NoiseProfile& profile) {
  // Pixel type 1 is 8-bit and 3 is 16-bit, as in denoiseImage; the 16-bit path halves a copy, so
  // the caller's image stays at full scale.
  if (image.bits != 16)
    return qvDenoiseEstNoise(image.pixels.data(), 1, image.stride(), image.width, image.height, &profile);
  Image half = image;
  scaleSamples16(half, true);
  return qvDenoiseEstNoise(half.pixels.data(), 3, half.stride(), half.width, half.height, &profile);
}

int estimateImageNoise(const Image& image, NoiseProfile& profile) {
  const int result = estimateNoise(image, profile);
  // A result of 1 counts as success; any other result returns with the profile as the first
  // estimate left it.
  if (result != 1) return result;
  const double e1 = profile.v[1];
  double noise = e1;
  const Image reduced = halfSizeWindow(image);
  NoiseProfile second{};
  if (reduced.width >= kLeastEstimateSide && reduced.height >= kLeastEstimateSide &&
      estimateNoise(reduced, second) == 1) {
    const double e2 = second.v[1];
    // For example, e1 = 0.04 and e2 = 0.025 give sqrt(0.000975 / 0.75) ≈ 0.036. When e2 >= e1, the
    // max yields 0 and the clamp raises it to e1 / 2.
    noise = std::clamp(std::sqrt(std::max(0.0, (e1 * e1 - e2 * e2) / 0.75)), 0.5 * e1, e1);
  }
  profile.v[1] = static_cast<float>(noise);
  profile.v[4] = static_cast<float>(kHalfSizeNoise * noise);
  return 1;
}

int chromaMedianRadiusFor(const NoiseProfile& profile) {
  return profile.v[1] > kChromaMedianNoise ? 1 : 0;
}

int denoiseImage(Image& image, const NoiseProfile& profile, const DenoiseOptions& o, DenoiseCache** cache,
                 ProgressFn progress, void* userData) {
  // The samples are doubled back afterwards whatever the result, so the image always returns at
  // full scale.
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

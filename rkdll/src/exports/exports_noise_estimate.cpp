// The noise-estimate export: the luma noise of an image's centre window as a noise profile.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qvenhlib/noise/noise_estimator.h"
#include "qvenhlib/colour/colour_planes.h"
#include "qvrestore.h"
#include "foundation/export_guard.h"
#include "rkdll/src/denoise/noise_window.h"
#include "foundation/pixel_type.h"

// The C interface sits outside the code bases and reaches into them.
using namespace rk;
using namespace qvenh;

namespace {

constexpr int kWindowUnreadable = -2;

bool argumentsValid(const void* pixels, int pixelType, int stride, int width, int height, const NoiseProfile* profile) {
  if (pixels == nullptr || profile == nullptr || width <= 0 || height <= 0) return false;
  const int pixelBytes = bytesPerPixel(pixelType);
  if (pixelBytes == 0) return false;
  // 16-bit samples are read as such: their buffer must be aligned to two bytes.
  if (bytesPerSample(pixelType) == 2 &&
      ((reinterpret_cast<std::uintptr_t>(pixels) | static_cast<std::uintptr_t>(stride)) & 1) != 0)
    return false;
  const long long rowBytes = static_cast<long long>(width) * pixelBytes;
  return std::llabs(static_cast<long long>(stride)) >= rowBytes;
}

}  // namespace

extern "C" QV_API int qvDenoiseEstNoise(const void* pixels, int pixelType, int stride, int width, int height,
                                        NoiseProfile* profile) {
  return guardedCall("qvDenoiseEstNoise", kWindowUnreadable, [&] {
    if (!argumentsValid(pixels, pixelType, stride, width, height, profile)) return kWindowUnreadable;
    const NoiseWindowAxis wx = noiseWindowAxis(width);
    const NoiseWindowAxis wy = noiseWindowAxis(height);
    if (wx.length == 0 || wy.length == 0) return kWindowUnreadable;

    std::unique_ptr<GIMG<float>> planes[3];
    if (loadNoiseWindow(pixelType, pixels, stride, width, height, wx.start, wy.start, wx.length, wy.length, planes) !=
        3)
      return kWindowUnreadable;
    GIMG<float>* const ycc[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
    rgbToYCbCrPlanes(ycc, 0);

    CNoiseEstimator estimator;
    const float level = estimator.estimate(*planes[0]) * 1.4f;
    const float signal = estimator.meanLevel;
    estimator.release();
    for (auto& plane : planes) plane->release();
    // Written only once everything, guard checks included, has succeeded.
    profile->v[0] = signal;
    profile->v[1] = level;
    profile->v[2] = 0.0f;
    profile->v[3] = signal;
    profile->v[4] = level * 0.35f;
    profile->v[5] = 0.0f;
    return 1;
  });
}

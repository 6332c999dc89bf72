/*
 * Picks the centred window of at most 2048 samples per axis that the noise estimate reads. It then
 * loads that window's R, G and B into three float planes that are reused across calls.
 */
#include "rkdll/src/denoise/noise_window.h"

#include "foundation/pixel_type.h"
#include "rkdll/src/tiles/tile_load.h"

namespace rk {

namespace {
constexpr int kMaxWindow = 2048;
}

NoiseWindowAxis noiseWindowAxis(int n) {
  // A short axis starts at 0 with its length rounded down to a multiple of 4: n = 1003 gives 1000,
  // and n = 3 or n <= 0 gives 0.
  if (n < kMaxWindow) return {0, n > 0 ? n / 4 * 4 : 0};
  // Example: n = 3000 gives start (952 / 4) x 2 = 476, which leaves 476 samples before the window
  // and 476 after it.
  return {(n - kMaxWindow) / 4 * 2, kMaxWindow};
}

int loadNoiseWindow(int pixelType, const void* pixels, int stride, int width, int height, int x0, int y0,
                    int windowWidth, int windowHeight, std::unique_ptr<GIMG<float>> (&planes)[3]) {
  // The grey types have an address but no colour planes; the loader refuses them like any unknown type.
  if (bytesPerPixel(pixelType) == 0) return 0;
  if (x0 < 0 || y0 < 0 || windowWidth <= 0 || windowHeight <= 0 || windowWidth > width - x0 ||
      windowHeight > height - y0)
    return 0;
  for (auto& plane : planes) {
    // A plane already of the right size is kept, so repeated windows of one size allocate nothing.
    if (plane && plane->width == windowWidth && plane->height == windowHeight) continue;
    if (plane) plane->release();
    plane = std::make_unique<GIMG<float>>(windowWidth, windowHeight);
  }
  GIMG<float>* loaded[3] = {planes[0].get(), planes[1].get(), planes[2].get()};
  const void* origin = pixelAddress(pixelType, pixels, stride, x0, y0);
  return toFloatPlanes(pixelType, origin, stride, loaded) == 1 ? 3 : 0;
}

}  // namespace rk

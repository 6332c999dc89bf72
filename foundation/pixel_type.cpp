/*
 * Maps host pixel codes to byte and channel counts, and computes pixel addresses from a base, a
 * row stride and a position.
 */
#include "foundation/pixel_type.h"

#include <cstdint>

namespace rk {

namespace {

// Pixel size for addressing, grey types included.
int addressBytes(int pixelType) {
  switch (pixelType) {
    case kPixelRgb8: return 3;
    case kPixelRgb16: return 6;
    case kPixelXrgb8: return 4;
    case kPixelXrgb16: return 8;
    case kPixelGrey8: return 1;
    case kPixelGrey16: return 2;
    default: return 0;
  }
}

}  // namespace

int bytesPerPixel(int pixelType) {
  // Grey codes give 0 here, although addressBytes gives them 1 or 2.
  return pixelType == kPixelGrey8 || pixelType == kPixelGrey16 ? 0 : addressBytes(pixelType);
}

int bytesPerSample(int pixelType) {
  // Unknown codes also count as 1 byte.
  return pixelType == kPixelRgb16 || pixelType == kPixelXrgb16 || pixelType == kPixelGrey16 ? 2 : 1;
}

int channelsOf(int pixelType) {
  switch (pixelType) {
    case kPixelRgb8:
    case kPixelRgb16:
    case kPixelXrgb8:
    case kPixelXrgb16: return 3;
    case kPixelGrey8:
    case kPixelGrey16: return 1;
    default: return 0;
  }
}

void* pixelAddress(int pixelType, void* base, int stride, int x, int y) {
  const int b = addressBytes(pixelType);
  if (b == 0) return nullptr;
  // For example, kPixelXrgb16 with stride 100 at x = 3, y = 2 gives base + 200 + 24.
  return static_cast<std::uint8_t*>(base) + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * b;
}

const void* pixelAddress(int pixelType, const void* base, int stride, int x, int y) {
  // Const is cast away only to share the computation. Nothing is written through the pointer.
  return pixelAddress(pixelType, const_cast<void*>(base), stride, x, y);
}

}  // namespace rk

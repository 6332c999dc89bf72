// Host pixel formats and their size helpers.
#pragma once

#include <cstddef>

namespace rk {

enum PixelType : int {
  kPixelRgb8 = 1,    // three interleaved 8-bit samples R, G, B
  kPixelRgb16 = 3,   // three interleaved 16-bit unsigned samples
  kPixelXrgb8 = 5,   // four 8-bit samples; the last three are R, G, B
  kPixelXrgb16 = 6,  // four 16-bit unsigned samples; the last three are R, G, B
  kPixelGrey8 = 7,
  kPixelGrey16 = 8
};

// 3, 6, 4, 8 for the colour types; 0 for every other code (grey included).
int bytesPerPixel(int pixelType);
// 2 for the 16-bit types (3, 6, 8), 1 otherwise.
int bytesPerSample(int pixelType);
// 3 for the colour types, 1 for grey, 0 otherwise.
int channelsOf(int pixelType);
// base + y x stride + x x (pixel bytes, grey included); null for an unknown code.
const void* pixelAddress(int pixelType, const void* base, int stride, int x, int y);
void* pixelAddress(int pixelType, void* base, int stride, int x, int y);

}  // namespace rk

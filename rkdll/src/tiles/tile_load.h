// Loading host pixels into three float planes: the tiles of the tile processor and the fixed window of the noise
// estimate. A sample v becomes (v + 0.49) x s, s = 1/256 for 8-bit and 1/32768 for 16-bit samples.
#pragma once

#include <cstdint>

#include "foundation/img.h"

namespace rk {

// Rows of a host image, of which a run [savedTop, savedTop + savedRows) may come from a saved copy instead of
// the image (the tile processor keeps the source rows it overwrites when source and destination share memory).
struct HostRows {
  const void* base = nullptr;
  int stride = 0;
  const std::uint8_t* saved = nullptr;
  std::ptrdiff_t savedStride = 0;
  int savedTop = 0;
  int savedRows = 0;

  const std::uint8_t* row(int y) const {
    if (saved != nullptr && y >= savedTop && y < savedTop + savedRows)
      return saved + static_cast<std::ptrdiff_t>(y - savedTop) * savedStride;
    return static_cast<const std::uint8_t*>(base) + static_cast<std::ptrdiff_t>(y) * stride;
  }
};

// Loads the tile at pixel (x, y) of a width x height image, of plane 0's size; the part beyond the image's right
// and bottom edges repeats the last loaded column and row. Returns 1, or 0 for pixel types other than 1 and 3
// (planes untouched).
int loadBlockP3(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                GIMG<float>* planes[3]);
int loadBlockP3(int pixelType, const HostRows& rows, int width, int height, int x, int y, GIMG<float>* planes[3]);

// Loads a region of plane 0's size whose first pixel is at `origin`, without border replication. Takes pixel
// types 1, 3, 5 and 6 (R, G, B of the four-sample types are samples 1..3); returns 0 for others.
int toFloatPlanes(int pixelType, const void* origin, int srcStride, GIMG<float>* planes[3]);

// Repeats the inner edge of the image's region of interest into its outer left/top/right/bottom pixels.
void replicateBorder_32f_C1IR(IMG<float, 1>* img, int left, int top, int right, int bottom);
void replicateBorder_32f_C3IR(IMG<float, 3>* img, int left, int top, int right, int bottom);

}  // namespace rk

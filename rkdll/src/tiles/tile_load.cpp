/*
 * Loads host RGB pixels into three float planes, one row at a time through HostRows, so rows the
 * tile processor saved can stand in for overwritten image rows. loadChannels deinterleaves three
 * channels of each row with scale s and offset 0.49 x s. loadTile clips a tile to the image, loads
 * the inside part and replicates the last column and row into the rest. toFloatPlanes loads a
 * whole plane-sized region from an origin. The replicate wrappers raise kErrImageAlloc when the
 * primitive fails.
 */
#include "rkdll/src/tiles/tile_load.h"

#include <algorithm>

#include "prim/border/replicate_border.h"
#include "prim/planes/planes.h"
#include "foundation/errors.h"
#include "foundation/pixel_type.h"

namespace rk {

namespace {

// The scale is chosen by sample size alone: 1/256 for one-byte samples and 1/32768 for two-byte
// samples.
template <class T>
constexpr float kLoadScale = sizeof(T) == 1 ? 1.0f / 256.0f : 1.0f / 32768.0f;

// Channels firstChannel..+2 of a `region` of pixels of `channels` samples, starting at column x of each row,
// into the three planes with the load scale and offset, one row at a time so that each row can come from the
// image or from the saved copy.
template <class T>
void loadChannels(const HostRows& rows, int y, int x, int channels, int firstChannel, prim::Size region,
                  GIMG<float>* planes[3]) {
  const float s = kLoadScale<T>;
  // The byte length of the one-row region, passed as its stride; it is computed in ptrdiff_t so
  // the product cannot overflow an int.
  const auto rowBytes = static_cast<std::ptrdiff_t>(region.width) * channels * static_cast<std::ptrdiff_t>(sizeof(T));
  for (int r = 0; r < region.height; ++r) {
    // Column x starts x x channels samples into the row, which HostRows::row may take from the
    // saved copy.
    const T* src = reinterpret_cast<const T*>(rows.row(y + r)) + static_cast<std::ptrdiff_t>(x) * channels;
    float* const out[3] = {planes[0]->roiRow(r), planes[1]->roiRow(r), planes[2]->roiRow(r)};
    // Row r of each plane's region of interest receives one channel; firstChannel selects which
    // sample is R.
    checkStatus(prim::deinterleaveScaled(src, rowBytes, channels, firstChannel, out, planes[0]->step, {region.width, 1},
                                         s, 0.49f * s),
                kErrImageAlloc);
  }
}

template <class T>
void loadTile(const HostRows& rows, int width, int height, int x, int y, GIMG<float>* planes[3]) {
  const int tileWidth = planes[0]->width;
  const int tileHeight = planes[0]->height;
  // Same clipping as in the single-image loader; for example, tile width 64 at x 480 of a 512-wide
  // image gives padRight 32.
  const int padRight = std::max(0, tileWidth + x - width);
  const int padBottom = std::max(0, tileHeight + y - height);
  const prim::Size inside{tileWidth - padRight, tileHeight - padBottom};
  if (inside.width <= 0 || inside.height <= 0) return;  // a tile wholly outside the image: nothing to load
  loadChannels<T>(rows, y, x, 3, 0, inside, planes);
  // Called even when both pads are zero, which then asks the primitive for an empty border.
  for (int c = 0; c < 3; ++c) replicateBorder_32f_C1IR(planes[c], 0, 0, padRight, padBottom);
}

}  // namespace

// Only the three-sample RGB types are taken; the planes are untouched for any other type.
int loadBlockP3(int pixelType, const HostRows& rows, int width, int height, int x, int y, GIMG<float>* planes[3]) {
  if (pixelType == kPixelRgb8) {
    loadTile<std::uint8_t>(rows, width, height, x, y, planes);
  } else if (pixelType == kPixelRgb16) {
    loadTile<std::uint16_t>(rows, width, height, x, y, planes);
  } else {
    return 0;
  }
  return 1;
}

int loadBlockP3(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                GIMG<float>* planes[3]) {
  HostRows rows;
  rows.base = src;
  rows.stride = srcStride;
  return loadBlockP3(pixelType, rows, width, height, x, y, planes);
}

int toFloatPlanes(int pixelType, const void* origin, int srcStride, GIMG<float>* planes[3]) {
  HostRows rows;
  rows.base = origin;
  rows.stride = srcStride;
  const prim::Size region{planes[0]->width, planes[0]->height};
  switch (pixelType) {
    // Region and rows start at origin itself, so row and column offsets are 0.
    case kPixelRgb8: loadChannels<std::uint8_t>(rows, 0, 0, 3, 0, region, planes); break;
    // The four-sample types read 4 samples per pixel and start at sample 1, so sample 0 is
    // skipped.
    case kPixelXrgb8: loadChannels<std::uint8_t>(rows, 0, 0, 4, 1, region, planes); break;
    case kPixelRgb16: loadChannels<std::uint16_t>(rows, 0, 0, 3, 0, region, planes); break;
    case kPixelXrgb16: loadChannels<std::uint16_t>(rows, 0, 0, 4, 1, region, planes); break;
    default: return 0;
  }
  return 1;
}

void replicateBorder_32f_C1IR(IMG<float, 1>* img, int left, int top, int right, int bottom) {
  // The primitive takes the margins in the order top, bottom, left, right, unlike this function's
  // parameters.
  checkStatus(prim::replicateBorder(img->roi, img->step, {img->roiWidth, img->roiHeight}, 1, top, bottom, left, right),
              kErrImageAlloc);
}

void replicateBorder_32f_C3IR(IMG<float, 3>* img, int left, int top, int right, int bottom) {
  checkStatus(prim::replicateBorder(img->roi, img->step, {img->roiWidth, img->roiHeight}, 3, top, bottom, left, right),
              kErrImageAlloc);
}

}  // namespace rk

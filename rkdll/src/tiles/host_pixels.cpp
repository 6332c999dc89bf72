/*
 * Converts host pixels between interleaved 8- or 16-bit samples and float images, in both
 * directions. Most converters first look the pixel type up with layoutOf and refuse a type whose
 * colour count they do not take. load and store then pass the sample width, the pixel stride in
 * samples and the first colour sample to the prim sample routines. Tile loaders clip the tile to
 * the image with tilePart and replicate the last loaded column and row into the clipped margin.
 * Store paths multiply the float image in place by storeScale before converting, so callers see
 * the scaled values afterwards.
 */
#include "rkdll/src/tiles/host_pixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "prim/arith/arith.h"
#include "prim/pixels/samples.h"
#include "foundation/errors.h"
#include "foundation/pixel_type.h"

namespace rk {

namespace {

// Where R, G, B sit in a host pixel of a type: samples per pixel, first colour sample, 16-bit or not.
struct Layout {
  // Kept so that hostPixel can ask pixelAddress for a pixel's address.
  int type = 0;
  // Interleaved samples per host pixel, which is the pixel stride in samples that load and store
  // pass on.
  int samples = 0;
  // Index of R (or grey) within a pixel; it is 1 for the four-sample types, so sample 0 is
  // skipped.
  int first = 0;
  // Selects the uint16_t path and the 1/32768 scale; otherwise uint8_t and 1/256.
  bool wide = false;
  int colours = 0;  // 3, or 1 for grey
};

// An unknown type gets the all-zero Layout, whose colours of 0 matches neither 3 nor 1, so the
// colour checks reject it.
Layout layoutOf(int pixelType) {
  switch (pixelType) {
    case kPixelRgb8:
      return {pixelType, 3, 0, false, 3};
    case kPixelRgb16:
      return {pixelType, 3, 0, true, 3};
    case kPixelXrgb8:
      return {pixelType, 4, 1, false, 3};
    case kPixelXrgb16:
      return {pixelType, 4, 1, true, 3};
    case kPixelGrey8:
      return {pixelType, 1, 0, false, 1};
    case kPixelGrey16:
      return {pixelType, 1, 0, true, 1};
    default:
      return {};
  }
}

// For example, an 8-bit sample of 128 loads as 128/256 = 0.5, and a 16-bit sample of 16384 also
// loads as 0.5.
float loadScale(const Layout& l) {
  return l.wide ? 1.0f / 32768.0f : 1.0f / 256.0f;
}
// The inverse of loadScale: a float of 0.5 stores as 0.5 x 256 = 128 for 8-bit samples.
float storeScale(const Layout& l) {
  return l.wide ? 32768.0f : 256.0f;
}

// Samples first + channel .. of the region at `origin` into `channels`-channel floats at dst.
prim::Status load(const Layout& l, const void* origin, int stride, int channel, float* dst, int dstStep,
                  int dstChannels, prim::Size size, float offset) {
  // The offset is passed pre-scaled, so v becomes v x s + offset x s = (v + offset) x s; for
  // example, 8-bit v = 100 with offset 0.49 gives 100.49 / 256.
  const float s = loadScale(l);
  if (l.wide)
    return prim::loadSamples(static_cast<const std::uint16_t*>(origin), stride, l.samples, l.first + channel, dst,
                             dstStep, dstChannels, size, s, offset * s);
  return prim::loadSamples(static_cast<const std::uint8_t*>(origin), stride, l.samples, l.first + channel, dst, dstStep,
                           dstChannels, size, s, offset * s);
}

prim::Status store(const Layout& l, const float* src, int srcStep, int srcChannels, void* origin, int stride,
                   int channel, prim::Size size) {
  // The last argument is the ceiling the stored samples saturate to: 32768 for 16-bit samples, 255
  // for 8-bit ones.
  if (l.wide)
    return prim::storeSamples(src, srcStep, srcChannels, static_cast<std::uint16_t*>(origin), stride, l.samples,
                              l.first + channel, size, std::uint16_t{32768});
  return prim::storeSamples(src, srcStep, srcChannels, static_cast<std::uint8_t*>(origin), stride, l.samples,
                            l.first + channel, size, std::uint8_t{255});
}

// A tile's inside part and the columns and rows it misses at the image's right and bottom edges.
struct TilePart {
  int padRight;
  int padBottom;
  prim::Size inside;
};

// Example: width 100, x 96, tile width 8 gives padRight 4 and an inside width of 4. If x is 120,
// padRight is 28 and the inside width is -20, which callers treat as a tile wholly outside the
// image.
TilePart tilePart(int width, int height, int x, int y, int tileWidth, int tileHeight) {
  const int padRight = std::max(0, x + tileWidth - width);
  const int padBottom = std::max(0, y + tileHeight - height);
  return {padRight, padBottom, {tileWidth - padRight, tileHeight - padBottom}};
}

template <int n>
void scaleInPlace(IMG<float, n>* img, float factor) {
  // Multiplies all n channels of the region of interest and writes the result back into the same
  // image.
  checkStatus(prim::mulC(img->roi, img->step, factor, img->roi, img->step, {img->roiWidth, img->roiHeight}, n),
              kErrImageAlloc);
}

// loadBlockC3 calls this with stride 0 and y 0, so that it gets only the column offset within a
// row it has already chosen.
const void* hostPixel(const Layout& l, const void* base, int stride, int x, int y) {
  return pixelAddress(l.type, base, stride, x, y);
}

// Loads the tile without offset into `count` planes and repeats the inside part's last column and row.
void loadPlanesTile(const Layout& l, const void* src, int srcStride, int width, int height, int x, int y,
                    GIMG<float>* const* planes, int count) {
  // Plane 0's width and height set the tile size for every plane.
  const TilePart t = tilePart(width, height, x, y, planes[0]->width, planes[0]->height);
  if (t.inside.width <= 0 || t.inside.height <= 0) return;  // a tile wholly outside the image: nothing to load
  const void* origin = hostPixel(l, src, srcStride, x, y);
  for (int c = 0; c < count; ++c) {
    GIMG<float>* p = planes[c];
    // Each plane c receives colour c as a single channel, without offset, from the clipped inside
    // part.
    checkStatus(load(l, origin, srcStride, c, p->roi, p->step, 1, t.inside, 0.0f), kErrImageAlloc);
    // Only the right and bottom margins can be missing, because tilePart clips nothing at the left
    // or top.
    if (t.padRight > 0 || t.padBottom > 0) replicateBorder_32f_C1IR(p, 0, 0, t.padRight, t.padBottom);
  }
}

// Multiplies each float image by S and stores `channels` samples per pixel from plane c into colour c.
void storePlanes(const Layout& l, float* const* planes, const int* steps, prim::Size size, void* dst, int stride) {
  // Each plane is scaled in place before it is stored, so the caller's float buffers keep the
  // scaled values.
  for (int c = 0; c < l.colours; ++c) {
    checkStatus(prim::mulC(planes[c], steps[c], storeScale(l), planes[c], steps[c], size), kErrImageAlloc);
    checkStatus(store(l, planes[c], steps[c], 1, dst, stride, c, size), kErrImageAlloc);
  }
}

}  // namespace

int loadBlockC3(int pixelType, const HostRows& rows, int width, int height, int x, int y, IMG3<float>* tile) {
  // Only the three-sample RGB types are taken; the four-sample types return 0 here.
  if (pixelType != kPixelRgb8 && pixelType != kPixelRgb16) return 0;
  const Layout l = layoutOf(pixelType);
  const TilePart t = tilePart(width, height, x, y, tile->width, tile->height);
  if (t.inside.width <= 0 || t.inside.height <= 0) return 1;  // a tile wholly outside the image: nothing to load
  // Row by row: a row may come from the copy the tile processor keeps of rows it has overwritten.
  const int rowBytes = t.inside.width * l.samples * (l.wide ? 2 : 1);
  // Each row is loaded as three interleaved channels into the tile's row r, with the 0.49 offset.
  for (int r = 0; r < t.inside.height; ++r)
    checkStatus(load(l, hostPixel(l, rows.row(y + r), 0, x, 0), rowBytes, 0, tile->roiRow(r), tile->step, 3,
                     {t.inside.width, 1}, 0.49f),
                kErrImageAlloc);
  // Runs after every inside row is loaded, because the margin copies the last loaded column and
  // row.
  if (t.padRight > 0 || t.padBottom > 0) replicateBorder_32f_C3IR(tile, 0, 0, t.padRight, t.padBottom);
  return 1;
}

// Wraps the plain buffer in a HostRows without a saved copy, so every row comes straight from src.
int loadBlockC3(int pixelType, const void* src, int srcStride, int width, int height, int x, int y, IMG3<float>* tile) {
  HostRows rows;
  rows.base = src;
  rows.stride = srcStride;
  return loadBlockC3(pixelType, rows, width, height, x, y, tile);
}

// Unlike loadBlockP3, this also takes the four-sample types, through Layout.first.
int toFloatPlanesTile(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                      GIMG<float>* planes[3]) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 3) return 0;
  loadPlanesTile(l, src, srcStride, width, height, x, y, planes, 3);
  return 1;
}

int toFloatGreyTile(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                    GIMG<float>* plane) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 1) return 0;
  loadPlanesTile(l, src, srcStride, width, height, x, y, &plane, 1);
  return 1;
}

// Loads the plane's full width x height from origin with no clipping against an image edge.
int toFloatGrey(int pixelType, const void* origin, int srcStride, GIMG<float>* plane) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 1) return 0;
  checkStatus(load(l, origin, srcStride, 0, plane->roi, plane->step, 1, {plane->width, plane->height}, 0.49f),
              kErrImageAlloc);
  return 1;
}

// Starts at pixel (x, y) and covers the image's full width x height, loaded as three interleaved
// channels.
int toFloatC3(int pixelType, const void* src, int srcStride, int x, int y, IMG3<float>* image) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 3) return 0;
  checkStatus(load(l, hostPixel(l, src, srcStride, x, y), srcStride, 0, image->roi, image->step, 3,
                   {image->width, image->height}, 0.49f),
              kErrImageAlloc);
  return 1;
}

// All three planes are scaled before any of them is stored; the stored size is that of plane 0.
int fromFloatPlanes(GIMG<float>* planes[3], int pixelType, void* dst, int dstStride) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 3) return 0;
  for (int c = 0; c < 3; ++c) scaleInPlace(planes[c], storeScale(l));
  const prim::Size size{planes[0]->width, planes[0]->height};
  for (int c = 0; c < 3; ++c)
    checkStatus(store(l, planes[c]->roi, planes[c]->step, 1, dst, dstStride, c, size), kErrImageAlloc);
  return 1;
}

// A null size returns 0 before any plane is touched.
int fromFloatPlanePtrs(float* planes[3], const int steps[3], const ImgSize* size, int pixelType, void* dst,
                       int dstStride) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 3 || size == nullptr) return 0;
  storePlanes(l, planes, steps, {size->width, size->height}, dst, dstStride);
  return 1;
}

int fromFloatC3(IMG3<float>* image, int pixelType, void* dst, int dstStride) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 3) return 0;
  scaleInPlace(image, storeScale(l));
  checkStatus(store(l, image->roi, image->step, 3, dst, dstStride, 0, {image->width, image->height}), kErrImageAlloc);
  return 1;
}

int fromFloatGrey(GIMG<float>* image, int pixelType, void* dst, int dstStride) {
  const Layout l = layoutOf(pixelType);
  if (l.colours != 1) return 0;
  scaleInPlace(image, storeScale(l));
  checkStatus(store(l, image->roi, image->step, 1, dst, dstStride, 0, {image->width, image->height}), kErrImageAlloc);
  return 1;
}

// At most 8 images are tried; on return the unique_ptrs destroy whatever was created.
int probeTileMemory(int width, int height, int count) {
  const int n = std::min(count, 8);
  if (n < 1) return 1;
  std::vector<std::unique_ptr<IMG3<float>>> images;
  // Both an int exception and std::bad_alloc during creation mean that memory was short, and give
  // 0.
  try {
    for (int i = 0; i < n; ++i) images.push_back(std::make_unique<IMG3<float>>(width, height));
  } catch (int) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace rk

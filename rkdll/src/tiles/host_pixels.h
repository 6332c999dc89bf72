// Host pixels of every pixel type to float images and back, besides the planar tile load of the tile
// processor. Loading: a sample v becomes v x s (s = 1/256 for 8-bit, 1/32768 for 16-bit samples), plus 0.49 x s
// where a loader says "with offset". Storing: the float image is multiplied in place by S = 1/s (it keeps the
// scaled values), rounded to nearest with ties to even and saturated; 16-bit samples above 32768 become 32768.
// Four-sample types (5, 6) use samples 1..3 as R, G, B; sample 0 is neither read nor written. Every function
// returns 1, or 0 (nothing read or written) for a pixel type it does not take; a buffer the primitives refuse
// throws 102.
#pragma once

#include "foundation/img.h"
#include "rkdll/src/tiles/tile_load.h"
#include "rklib/src/records/pimg.h"

namespace rk {

// The tile at pixel (x, y) of a width x height image, of the tile's size, with offset; the part beyond the
// right and bottom edges repeats the last loaded column and row. Types 1 and 3.
int loadBlockC3(int pixelType, const void* src, int srcStride, int width, int height, int x, int y, IMG3<float>* tile);
int loadBlockC3(int pixelType, const HostRows& rows, int width, int height, int x, int y, IMG3<float>* tile);
// The same without offset into three planes of plane 0's size (types 1, 3, 5, 6) or one plane (types 7, 8).
int toFloatPlanesTile(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                      GIMG<float>* planes[3]);
int toFloatGreyTile(int pixelType, const void* src, int srcStride, int width, int height, int x, int y,
                    GIMG<float>* plane);
// The image's width x height pixels from `origin` (grey, types 7 and 8) or from pixel (x, y) (types 1, 3, 5, 6),
// with offset, without border replication.
int toFloatGrey(int pixelType, const void* origin, int srcStride, GIMG<float>* plane);
int toFloatC3(int pixelType, const void* src, int srcStride, int x, int y, IMG3<float>* image);

// Stores plane 0's width x height (types 1, 3, 5, 6), the given size of three planes with a row step each, an
// interleaved image's width x height (types 1, 3, 5, 6) or a grey image's (types 7, 8).
int fromFloatPlanes(GIMG<float>* planes[3], int pixelType, void* dst, int dstStride);
int fromFloatPlanePtrs(float* planes[3], const int steps[3], const ImgSize* size, int pixelType, void* dst,
                       int dstStride);
int fromFloatC3(IMG3<float>* image, int pixelType, void* dst, int dstStride);
int fromFloatGrey(GIMG<float>* image, int pixelType, void* dst, int dstStride);

// Tries to create min(count, 8) interleaved float images of width x height and destroys them again: 1 when
// all could be created (or count < 1), 0 when memory was short.
int probeTileMemory(int width, int height, int count);

}  // namespace rk

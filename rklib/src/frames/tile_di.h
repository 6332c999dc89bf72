// The tiles of a deinterlaced frame: how the luma is cut into tiles, gathering the fields of a tile with their
// context from the source planes, the tile workers that run the field deinterlacer on one tile, and writing its two
// result fields back into alternate rows of the output plane.
#pragma once

#include <memory>

#include "rklib/src/multiframe/field_deinterlace.h"
#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Context around a tile: this many pixels on the left and right and this many field lines above and below.
inline constexpr int kTileDIPad = 38;

// Tiles along one axis of n pixels: count = n / 128, at least 2; size = n / count + 2, lowered to n when larger,
// then raised to the next even number (columns) or the next multiple of 4 (rows). Tile k starts at k x size.
struct TileAxisDI {
  int count;
  int size;
};
TileAxisDI tileColumnsDI(int width);
TileAxisDI tileRowsDI(int height);

// Fills the field image `field` (fw x fh, pre-sized) from the rows y + r, y + r + 2, ... and the columns from x of a
// W x H plane (data, step in bytes), y in plane rows, r the row offset (0, 1 or 2). Columns: a negative x starts the
// copy at column -x of the field, a window passing the plane's right edge stops at its last column. Rows: a
// negative y starts the copy at field line -y / 2 with plane row r (y is even wherever tiles are gathered); the copy
// takes every line whose row lies inside the plane. What the copy leaves is filled by repeating the nearest copied
// line, then the nearest copied column. A plane with no row of the field copies its row nearest to it. Returns 1;
// 0 without writing for an empty plane or field.
int getField_8u(const unsigned char* data, int step, int width, int height, int x, int y, int r,
                PIMG<unsigned char>* field);
int getField_16s(const short* data, int step, int width, int height, int x, int y, int r, PIMG<short>* field);

// Writes the deinterlacer's two results into alternate rows of a width x height plane (out, step in bytes): for
// i < lines and j < tw, out(y0 + rowShift + 2i, x0 + j) = fieldOut(offY + i, offX + j) and the row below it from
// linesOut. lines = th / 2, or (height - y0 - rowShift - 3) / 2 + 1 rounded down (at least 0) when the tile would
// pass row height - 2, so that the plane's last row is never written. Columns stop at the plane's right edge and
// reads at the images' edges. Returns 1; 0 without writing when the tile origin lies outside the plane.
int putField_8u(const PIMG<unsigned char>* fieldOut, const PIMG<unsigned char>* linesOut, int offX, int offY,
                unsigned char* out, int outStep, int width, int height, int x0, int y0, int tw, int th, int rowShift);
int putField_16s(const PIMG<short>* fieldOut, const PIMG<short>* linesOut, int offX, int offY, short* out, int outStep,
                 int width, int height, int x0, int y0, int tw, int th, int rowShift);

// What a tile worker keeps from tile to tile: the eleven field images and the deinterlacer's work images, grown to
// the largest tile. One tile at a time.
template <class T>
class DIBlockWorkspace {
 public:
  DIBlockWorkspace();
  ~DIBlockWorkspace();
  DIBlockWorkspace(const DIBlockWorkspace&) = delete;
  DIBlockWorkspace& operator=(const DIBlockWorkspace&) = delete;

  struct Images;
  Images& images() { return *images_; }

 private:
  std::unique_ptr<Images> images_;
};

// One tile of a deinterlaced frame. `sources` holds `count` (5) pointers to the luma planes of the source frames in
// time order (all of source 0's size W x H), `out` is the frame's luma. The tile at (x0, y0), clipped to the frame,
// is gathered with kTileDIPad pixels and field lines of context as nine fields around the centre field of source 2
// (on the even rows when centreEven, the earlier field of every source on the even rows when evenFirst), run
// through the field deinterlacer with strength b, prior c, count d and balance x, and written back: the centre's
// rows pass through, the other field's rows take the interpolated lines. Returns 1; 0 without work when count is
// not 5 or the tile origin lies outside the frame. MemoryException when a field image cannot be had.
int diBlock_8u(const PIMG<unsigned char>* const* sources, int count, PIMG<unsigned char>* out, int x0, int y0,
               int tileWidth, int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x);
int diBlock_16s(const PIMG<short>* const* sources, int count, PIMG<short>* out, int x0, int y0, int tileWidth,
                int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x);
// The same with the tile worker's workspace.
int diBlock_8u(const PIMG<unsigned char>* const* sources, int count, PIMG<unsigned char>* out, int x0, int y0,
               int tileWidth, int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x,
               DIBlockWorkspace<unsigned char>& workspace);
int diBlock_16s(const PIMG<short>* const* sources, int count, PIMG<short>* out, int x0, int y0, int tileWidth,
                int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x,
                DIBlockWorkspace<short>& workspace);

namespace hooks {

// The field deinterlacer as the tile workers call it.
template <class T>
using FieldCore = int (*)(const PIMG<T>* centre, const PIMG<T>* fm1, const PIMG<T>* fm2, const PIMG<T>* fm3,
                          const PIMG<T>* fm4, const PIMG<T>* fp1, const PIMG<T>* fp2, const PIMG<T>* fp3,
                          const PIMG<T>* fp4, PIMG<T>* fieldOut, PIMG<T>* linesOut, float b, float c, int d, float x,
                          int diagnostic);

// Replaces the deinterlacer of the tile workers for its lifetime (tests that follow every sample through the
// tiles), then restores the library's own. Process-wide: set it between calls, never while a frame is computed.
class FieldCoreScope {
 public:
  FieldCoreScope(FieldCore<unsigned char> core8u, FieldCore<short> core16s);
  ~FieldCoreScope();
  FieldCoreScope(const FieldCoreScope&) = delete;
  FieldCoreScope& operator=(const FieldCoreScope&) = delete;
};

}  // namespace hooks

extern template class DIBlockWorkspace<unsigned char>;
extern template class DIBlockWorkspace<short>;

}  // namespace rklib

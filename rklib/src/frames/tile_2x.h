// The tiles of a 2x output frame: how the luma is cut into tiles, loading a tile with its context from a source
// plane, the tile workers that run the seven-frame core on one tile, and storing the core's phase images into the
// 2x plane.
#pragma once

#include <memory>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// Context around a tile, on every side, in source pixels.
inline constexpr int kTile2xPad = 38;

// Tiles along one axis of n source pixels: count = n / 128, at least 4 (0 is raised too); size = n / count + 2,
// lowered to n when larger, then raised to the next even number. Tile k starts at k x size; the tiles cover the
// axis, and on small frames the last ones may start beyond it.
struct TileAxis2x {
  int count;
  int size;
};
TileAxis2x tileAxis2x(int n);

// The region of one tile clipped to a frame of `extent` pixels along an axis: the tile's size, or what is left
// of the frame after its origin.
inline int clippedTileSize(int origin, int size, int extent) {
  return static_cast<long long>(origin) + size > extent ? extent - origin : size;
}

// Copies the window of `plane` whose top-left corner is (x, y) (either may be negative) into `tile`, which has
// the window's size already: where the window leaves the plane, the nearest plane row and column are repeated, so
// tile sample (i, j) is plane sample (clamp(x + i, 0, w - 1), clamp(y + j, 0, h - 1)), the plane's last row and
// column included. An empty plane gives a tile of zeros. Always true.
bool loadPlaneTile_8u(const PIMG<unsigned char>* plane, int x, int y, PIMG<unsigned char>* tile);
bool loadPlaneTile_16s(const PIMG<short>* plane, int x, int y, PIMG<short>* tile);

// Stores a tw x th tile of the four phase images (PhaseSet order), read from (offX, offY) inside them, into the
// W2 x H2 plane `out` at (2 x0, 2 y0). Even output rows take th rows, or H2 / 2 - y0 when 2 y0 + 2 th exceeds H2;
// odd output rows take th rows only while 2 y0 + 2 th stays below H2, else (H2 - 1) / 2 - y0; columns alike. So a
// tile at the right or bottom edge of a 2w x 2h plane leaves the plane's last column or row unwritten. Reads are
// further limited to the phase images. Returns 0 without writing when x0 < 0, y0 < 0, 2 x0 >= W2 or 2 y0 >= H2,
// else 1.
int phasesToPlane_8u(const PIMG<unsigned char>* P00, const PIMG<unsigned char>* P10, const PIMG<unsigned char>* P01,
                     const PIMG<unsigned char>* P11, int offX, int offY, PIMG<unsigned char>* out, int x0, int y0,
                     int tw, int th);
int phasesToPlane_16s(const PIMG<short>* P00, const PIMG<short>* P10, const PIMG<short>* P01, const PIMG<short>* P11,
                      int offX, int offY, PIMG<short>* out, int x0, int y0, int tw, int th);

// What a tile worker keeps from tile to tile: the seven padded source tiles, the four phase images and the
// seven-frame core's workspace, grown to the largest tile. One tile at a time.
template <class T>
class Tile2xWorkspace {
 public:
  Tile2xWorkspace();
  ~Tile2xWorkspace();
  Tile2xWorkspace(const Tile2xWorkspace&) = delete;
  Tile2xWorkspace& operator=(const Tile2xWorkspace&) = delete;

  struct Images;
  Images& images() { return *images_; }

 private:
  std::unique_ptr<Images> images_;
};
extern template class Tile2xWorkspace<unsigned char>;
extern template class Tile2xWorkspace<short>;

// One tile of a 2x output frame. `sources` holds `count` pointers to the luma planes of the seven source frames
// (all of source 0's size W x H); the tile at (x0, y0), clipped to the frame, is loaded with kTile2xPad pixels of
// context from every source (padded height made even), run through the seven-frame core (half 3, confidence 0,
// the parameters passed on unchanged) and stored into `out`, the 2W x 2H luma. Returns 1, or 0 without work when
// count is not 7. The core's own result is not looked at. MemoryException when a tile image cannot be had.
int sr2xFrames_8u(const PIMG<unsigned char>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                  PIMG<unsigned char>* out, const float strength[4], float lumaGain, const float prior[4],
                  const int slotCounts[2], const float balance[4]);
int sr2xFrames_16s(const PIMG<short>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                   PIMG<short>* out, const float strength[4], float lumaGain, const float prior[4],
                   const int slotCounts[2], const float balance[4]);

// The same with the tile worker's workspace.
int sr2xFrames_8u(const PIMG<unsigned char>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                  PIMG<unsigned char>* out, const float strength[4], float lumaGain, const float prior[4],
                  const int slotCounts[2], const float balance[4], Tile2xWorkspace<unsigned char>& workspace);
int sr2xFrames_16s(const PIMG<short>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                   PIMG<short>* out, const float strength[4], float lumaGain, const float prior[4],
                   const int slotCounts[2], const float balance[4], Tile2xWorkspace<short>& workspace);

namespace hooks {

// The seven-frame core as the tile workers call it.
template <class T>
using SevenFrameCore = int (*)(PIMG<T>* frames, int half, PIMG<T>* dst00, PIMG<T>* dst10, PIMG<T>* dst01,
                               PIMG<T>* dst11, const float* strength, float lumaGain, const float* prior,
                               const int* slotCounts, const float* balance, int confidence);

// Replaces the core of the tile workers for its lifetime (tests that follow every sample through the tiles), then
// restores the library's own. Process-wide: set it between calls, never while a frame is being computed.
class SevenFrameCoreScope {
 public:
  SevenFrameCoreScope(SevenFrameCore<unsigned char> core8u, SevenFrameCore<short> core16s);
  ~SevenFrameCoreScope();
  SevenFrameCoreScope(const SevenFrameCoreScope&) = delete;
  SevenFrameCoreScope& operator=(const SevenFrameCoreScope&) = delete;
};

}  // namespace hooks

}  // namespace rklib

/*
 * Runs a seven-frame 2x enlargement tile by tile. sr2xFrames loads a padded window of each source
 * with loadPlaneTile, with edges repeated. The core turns the seven tiles into four phase images,
 * and phasesToPlane interleaves the phases' inner parts into the output at twice the tile's
 * position. Tile2xWorkspace keeps the eleven blocks and the core workspace across calls.
 * SevenFrameCoreScope swaps in another core through two atomic pointers.
 */
#include "rklib/src/frames/tile_2x.h"

#include <algorithm>
#include <atomic>

#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/sr_7frame.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

// Null selects the library core; otherwise runCore calls this pointer instead. The atomics only
// keep the pointer's stores and loads free of data races; the values are set and cleared by
// SevenFrameCoreScope.
std::atomic<hooks::SevenFrameCore<u8>> gCore8u{nullptr};
std::atomic<hooks::SevenFrameCore<short>> gCore16s{nullptr};

template <class T>
bool loadPlaneTile(const PIMG<T>* plane, int x, int y, PIMG<T>* tile) {
  const int dw = tile->width, dh = tile->height;
  // A tile without a block or with no area is left alone and still counts as a success. An empty
  // plane gives an all-zero tile.
  if (tile->data == nullptr || dw <= 0 || dh <= 0) return true;
  const int sw = plane->width, sh = plane->height;
  if (plane->data == nullptr || sw <= 0 || sh <= 0) {
    checkStatus(prim::set(T{0}, tile->data, tile->step, prim::Size{dw, dh}), MemoryException{});
    return true;
  }
  // Tile columns [first, last) read plane columns x + first .. x + last - 1; the columns before and after
  // repeat the plane's nearest column.
  const long long lx = x, ly = y, lastColumn = sw - 1LL;
  // Example with plane width 10 and tile width 8: x = -3 gives first = 3 and last = 8, so tile
  // columns 0..2 repeat plane column 0 and columns 3..7 hold plane columns 0..4. x = 6 gives first
  // = 0 and last = 4, so the tile holds plane columns 6..9 and then four copies of column 9.
  const int first = static_cast<int>(std::clamp(-lx, 0LL, static_cast<long long>(dw)));
  const int last = static_cast<int>(std::clamp(sw - lx, static_cast<long long>(first), static_cast<long long>(dw)));
  for (int i = 0; i < dh; ++i) {
    const T* src = plane->row(static_cast<int>(std::clamp(ly + i, 0LL, sh - 1LL)));
    T* dst = tile->row(i);
    std::fill(dst, dst + first, src[std::clamp(lx, 0LL, lastColumn)]);
    if (last > first) std::copy(src + (lx + first), src + (lx + last), dst + first);
    // When the window lies wholly to the right of the plane, first = last = 0, and this fill
    // covers the whole row with the plane's last column.
    std::fill(dst + last, dst + dw, src[std::clamp(lx + dw - 1, 0LL, lastColumn)]);
  }
  return true;
}

// Samples taken along one axis from a tile of `size` at output position 2 origin of an axis of `extent` output
// samples: even (phase 0) and odd (phase 1) positions.
int evenCount(int origin, int size, int extent) {
  // Counts even positions 2(origin + j) that stay inside extent. Example: with extent 100, origin
  // 42 and size 8, 84 + 16 = 100 is not beyond extent, so all 8 samples (84..98) are kept.
  return 2LL * origin + 2LL * size > extent ? extent / 2 - origin : size;
}
int oddCount(int origin, int size, int extent) {
  // Counts odd positions 2(origin + j) + 1. With the same numbers, 100 < 100 fails, giving 99 / 2
  // - 42 = 7 samples (85..97), so position 99 is not written.
  return 2LL * origin + 2LL * size < extent ? size : (extent - 1) / 2 - origin;
}

template <class T>
void storePhase(const PIMG<T>* phase, int offX, int offY, PIMG<T>* out, int outX, int outY, int columns, int rows) {
  // Never read past the phase image.
  columns = std::min(columns, phase->width - offX);
  rows = std::min(rows, phase->height - offY);
  // Offsets are checked after the clip, and negative offsets write nothing. Every second sample of
  // every second output row is written, starting at (outX, outY).
  if (columns <= 0 || rows <= 0 || phase->data == nullptr || offX < 0 || offY < 0) return;
  for (int i = 0; i < rows; ++i) {
    const T* src = phase->row(offY + i) + offX;
    T* dst = out->row(outY + 2 * i) + outX;
    for (int j = 0; j < columns; ++j) dst[2 * j] = src[j];
  }
}

template <class T>
int phasesToPlane(const PIMG<T>* p00, const PIMG<T>* p10, const PIMG<T>* p01, const PIMG<T>* p11, int offX, int offY,
                  PIMG<T>* out, int x0, int y0, int tw, int th) {
  const int w2 = out->width, h2 = out->height;
  // x0 and y0 are in phase units: the output positions 2 x0 and 2 y0 must lie inside out, and the
  // counts below keep every write inside out.
  if (x0 < 0 || y0 < 0 || 2LL * x0 >= w2 || 2LL * y0 >= h2 || out->data == nullptr) return 0;
  const int evenRows = evenCount(y0, th, h2), oddRows = oddCount(y0, th, h2);
  const int evenColumns = evenCount(x0, tw, w2), oddColumns = oddCount(x0, tw, w2);
  storePhase(p00, offX, offY, out, 2 * x0, 2 * y0, evenColumns, evenRows);
  storePhase(p10, offX, offY, out, 2 * x0 + 1, 2 * y0, oddColumns, evenRows);
  storePhase(p01, offX, offY, out, 2 * x0, 2 * y0 + 1, evenColumns, oddRows);
  storePhase(p11, offX, offY, out, 2 * x0 + 1, 2 * y0 + 1, oddColumns, oddRows);
  return 1;
}

// The core of a tile: the test's when one is set, else the library's with the worker's workspace.
int runCore(PIMG<u8>* frames, PIMG<u8>* const phases[4], const float strength[4], float lumaGain,
            const float prior[4], const int slotCounts[2], const float balance[4], Sr7FrameWorkspace<u8>& ws) {
  if (const hooks::SevenFrameCore<u8> core = gCore8u.load(std::memory_order_relaxed))
    return core(frames, 3, phases[0], phases[1], phases[2], phases[3], strength, lumaGain, prior, slotCounts, balance,
                0);
  return sr_2X_7Frame_8u(frames, 3, phases[0], phases[1], phases[2], phases[3], strength, lumaGain, prior, slotCounts,
                         balance, 0, ws);
}
int runCore(PIMG<short>* frames, PIMG<short>* const phases[4], const float strength[4], float lumaGain,
            const float prior[4], const int slotCounts[2], const float balance[4], Sr7FrameWorkspace<short>& ws) {
  if (const hooks::SevenFrameCore<short> core = gCore16s.load(std::memory_order_relaxed))
    return core(frames, 3, phases[0], phases[1], phases[2], phases[3], strength, lumaGain, prior, slotCounts, balance,
                0);
  return sr_2X_7Frame_16s(frames, 3, phases[0], phases[1], phases[2], phases[3], strength, lumaGain, prior,
                          slotCounts, balance, 0, ws);
}

}  // namespace

template <class T>
struct Tile2xWorkspace<T>::Images {
  // The seven source tiles and the four phase images of a tile, as views of blocks that grow to the largest tile.
  PIMG<T> tiles[7] = {};
  PIMG<T> phases[4] = {};
  Sr7FrameWorkspace<T> core;

  // Blocks 0..6 back the source tiles and blocks 7..10 the phases, all at the padded tile size.
  // The views are rebuilt on every call, so a smaller tile sees exactly its own size.
  void prepare(int w, int h) {
    for (int k = 0; k < 11; ++k) {
      coverWork(blocks[k].get(), w, h);
      (k < 7 ? tiles[k] : phases[k - 7]) = workView(*blocks[k], w, h);
    }
  }

 private:
  ScopedImg<PIMG<T>> blocks[11];
};

template <class T>
Tile2xWorkspace<T>::Tile2xWorkspace() : images_(std::make_unique<Images>()) {}
template <class T>
Tile2xWorkspace<T>::~Tile2xWorkspace() = default;

template class Tile2xWorkspace<u8>;
template class Tile2xWorkspace<short>;

namespace {

template <class T>
int sr2xFrames(const PIMG<T>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight, PIMG<T>* out,
               const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
               const float balance[4], Tile2xWorkspace<T>& workspace) {
  // Only exactly seven sources are accepted; any other count returns 0 before anything is read.
  if (count != 7) return 0;
  const int w = sources[0]->width, h = sources[0]->height;
  const int tw = clippedTileSize(x0, tileWidth, w);
  const int th = clippedTileSize(y0, tileHeight, h);
  if (tw <= 0 || th <= 0) return 1;
  // th + th % 2 rounds the height up to even, and adding twice the pad keeps it even: th = 15
  // loads 16 + 2 kTile2xPad rows. The width is not rounded.
  const int paddedHeight = th + 2 * kTile2xPad + (th % 2);
  auto& work = workspace.images();
  work.prepare(tw + 2 * kTile2xPad, paddedHeight);
  for (int k = 0; k < 7; ++k) loadPlaneTile(sources[k], x0 - kTile2xPad, y0 - kTile2xPad, &work.tiles[k]);
  // The core sharpens the frames it is given in place: it gets copies of the records.
  PIMG<T> frames[7];
  std::copy(work.tiles, work.tiles + 7, frames);
  PIMG<T>* const phases[4] = {&work.phases[0], &work.phases[1], &work.phases[2], &work.phases[3]};
  runCore(frames, phases, strength, lumaGain, prior, slotCounts, balance, work.core);
  // Offsets of kTile2xPad skip the phases' border, so only the tile's inner samples reach out.
  phasesToPlane(phases[0], phases[1], phases[2], phases[3], kTile2xPad, kTile2xPad, out, x0, y0, tw, th);
  return 1;
}

}  // namespace

TileAxis2x tileAxis2x(int n) {
  // Example: n = 1000 gives 7 tiles of 1000 / 7 + 2 = 144. For n = 300, 300 / 128 = 2 is raised to
  // 4, and the size 77 is made even as 78.
  int count = n / 128;
  if (count <= 4) count = 4;
  int size = n / count + 2;
  if (size > n) size = n;
  if (size % 2 != 0) ++size;
  return {count, size};
}

bool loadPlaneTile_8u(const PIMG<u8>* plane, int x, int y, PIMG<u8>* tile) {
  return loadPlaneTile(plane, x, y, tile);
}
bool loadPlaneTile_16s(const PIMG<short>* plane, int x, int y, PIMG<short>* tile) {
  return loadPlaneTile(plane, x, y, tile);
}

int phasesToPlane_8u(const PIMG<u8>* P00, const PIMG<u8>* P10, const PIMG<u8>* P01, const PIMG<u8>* P11, int offX,
                     int offY, PIMG<u8>* out, int x0, int y0, int tw, int th) {
  return phasesToPlane(P00, P10, P01, P11, offX, offY, out, x0, y0, tw, th);
}
int phasesToPlane_16s(const PIMG<short>* P00, const PIMG<short>* P10, const PIMG<short>* P01, const PIMG<short>* P11,
                      int offX, int offY, PIMG<short>* out, int x0, int y0, int tw, int th) {
  return phasesToPlane(P00, P10, P01, P11, offX, offY, out, x0, y0, tw, th);
}

int sr2xFrames_8u(const PIMG<u8>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                  PIMG<u8>* out, const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
                  const float balance[4], Tile2xWorkspace<u8>& workspace) {
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance,
                    workspace);
}
int sr2xFrames_16s(const PIMG<short>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                   PIMG<short>* out, const float strength[4], float lumaGain, const float prior[4],
                   const int slotCounts[2], const float balance[4], Tile2xWorkspace<short>& workspace) {
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance,
                    workspace);
}
int sr2xFrames_8u(const PIMG<u8>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                  PIMG<u8>* out, const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
                  const float balance[4]) {
  // A fresh workspace on each call, so its blocks are allocated for this tile and freed on return.
  // The overload taking a workspace reuses its blocks instead.
  Tile2xWorkspace<u8> workspace;
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance,
                    workspace);
}
int sr2xFrames_16s(const PIMG<short>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                   PIMG<short>* out, const float strength[4], float lumaGain, const float prior[4],
                   const int slotCounts[2], const float balance[4]) {
  Tile2xWorkspace<short> workspace;
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance,
                    workspace);
}

namespace hooks {

SevenFrameCoreScope::SevenFrameCoreScope(SevenFrameCore<u8> core8u, SevenFrameCore<short> core16s) {
  gCore8u.store(core8u, std::memory_order_relaxed);
  gCore16s.store(core16s, std::memory_order_relaxed);
}

SevenFrameCoreScope::~SevenFrameCoreScope() {
  // Both hooks go back to null, not to any pair set before, so a nested scope's end restores the
  // library cores.
  gCore8u.store(nullptr, std::memory_order_relaxed);
  gCore16s.store(nullptr, std::memory_order_relaxed);
}

}  // namespace hooks

}  // namespace rklib

#include "rklib/src/frames/tile_2x.h"

#include <algorithm>
#include <atomic>

#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/sr_7frame.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

std::atomic<hooks::SevenFrameCore<u8>> gCore8u{nullptr};
std::atomic<hooks::SevenFrameCore<short>> gCore16s{nullptr};

// The core a tile worker runs: the library's own unless a test replaced it.
hooks::SevenFrameCore<u8> sevenFrameCore(u8*) {
  const hooks::SevenFrameCore<u8> core = gCore8u.load(std::memory_order_relaxed);
  if (core != nullptr) return core;
  return &sr_2X_7Frame_8u;
}
hooks::SevenFrameCore<short> sevenFrameCore(short*) {
  const hooks::SevenFrameCore<short> core = gCore16s.load(std::memory_order_relaxed);
  if (core != nullptr) return core;
  return &sr_2X_7Frame_16s;
}

template <class T>
bool loadPlaneTile(const PIMG<T>* plane, int x, int y, PIMG<T>* tile) {
  const int dw = tile->width, dh = tile->height;
  if (tile->data == nullptr || dw <= 0 || dh <= 0) return true;
  const int sw = plane->width, sh = plane->height;
  if (plane->data == nullptr || sw <= 0 || sh <= 0) {
    checkStatus(prim::set(T{0}, tile->data, tile->step, prim::Size{dw, dh}), MemoryException{});
    return true;
  }
  // Tile columns [first, last) read plane columns x + first .. x + last - 1; the columns before and after
  // repeat the plane's nearest column.
  const long long lx = x, ly = y, lastColumn = sw - 1LL;
  const int first = static_cast<int>(std::clamp(-lx, 0LL, static_cast<long long>(dw)));
  const int last = static_cast<int>(std::clamp(sw - lx, static_cast<long long>(first), static_cast<long long>(dw)));
  for (int i = 0; i < dh; ++i) {
    const T* src = plane->row(static_cast<int>(std::clamp(ly + i, 0LL, sh - 1LL)));
    T* dst = tile->row(i);
    std::fill(dst, dst + first, src[std::clamp(lx, 0LL, lastColumn)]);
    if (last > first) std::copy(src + (lx + first), src + (lx + last), dst + first);
    std::fill(dst + last, dst + dw, src[std::clamp(lx + dw - 1, 0LL, lastColumn)]);
  }
  return true;
}

// Samples taken along one axis from a tile of `size` at output position 2 origin of an axis of `extent` output
// samples: even (phase 0) and odd (phase 1) positions.
int evenCount(int origin, int size, int extent) {
  return 2LL * origin + 2LL * size > extent ? extent / 2 - origin : size;
}
int oddCount(int origin, int size, int extent) {
  return 2LL * origin + 2LL * size < extent ? size : (extent - 1) / 2 - origin;
}

template <class T>
void storePhase(const PIMG<T>* phase, int offX, int offY, PIMG<T>* out, int outX, int outY, int columns, int rows) {
  // Never read past the phase image.
  columns = std::min(columns, phase->width - offX);
  rows = std::min(rows, phase->height - offY);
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
  if (x0 < 0 || y0 < 0 || 2LL * x0 >= w2 || 2LL * y0 >= h2 || out->data == nullptr) return 0;
  const int evenRows = evenCount(y0, th, h2), oddRows = oddCount(y0, th, h2);
  const int evenColumns = evenCount(x0, tw, w2), oddColumns = oddCount(x0, tw, w2);
  storePhase(p00, offX, offY, out, 2 * x0, 2 * y0, evenColumns, evenRows);
  storePhase(p10, offX, offY, out, 2 * x0 + 1, 2 * y0, oddColumns, evenRows);
  storePhase(p01, offX, offY, out, 2 * x0, 2 * y0 + 1, evenColumns, oddRows);
  storePhase(p11, offX, offY, out, 2 * x0 + 1, 2 * y0 + 1, oddColumns, oddRows);
  return 1;
}

template <class T>
int sr2xFrames(const PIMG<T>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight, PIMG<T>* out,
               const float strength[4], float lumaGain, const float prior[4], const int slotCounts[2],
               const float balance[4]) {
  if (count != 7) return 0;
  const int w = sources[0]->width, h = sources[0]->height;
  const int tw = clippedTileSize(x0, tileWidth, w);
  const int th = clippedTileSize(y0, tileHeight, h);
  if (tw <= 0 || th <= 0) return 1;
  const int paddedHeight = th + 2 * kTile2xPad + (th % 2);
  const ImgSize padded = makeSize(tw + 2 * kTile2xPad, paddedHeight);

  ScopedImg<PIMG<T>> tiles[7];
  for (int k = 0; k < 7; ++k) {
    allocImg(tiles[k].get(), padded);
    loadPlaneTile(sources[k], x0 - kTile2xPad, y0 - kTile2xPad, tiles[k].get());
  }
  ScopedImg<PIMG<T>> phases[4];
  for (ScopedImg<PIMG<T>>& p : phases) allocImg(p.get(), padded);
  PIMG<T> frames[7];
  for (int k = 0; k < 7; ++k) frames[k] = *tiles[k];
  sevenFrameCore(static_cast<T*>(nullptr))(frames, 3, phases[0].get(), phases[1].get(), phases[2].get(),
                                           phases[3].get(), strength, lumaGain, prior, slotCounts, balance, 0);
  phasesToPlane(phases[0].get(), phases[1].get(), phases[2].get(), phases[3].get(), kTile2xPad, kTile2xPad, out, x0, y0,
                tw, th);
  return 1;
}

}  // namespace

TileAxis2x tileAxis2x(int n) {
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
                  const float balance[4]) {
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance);
}
int sr2xFrames_16s(const PIMG<short>* const* sources, int count, int x0, int y0, int tileWidth, int tileHeight,
                   PIMG<short>* out, const float strength[4], float lumaGain, const float prior[4],
                   const int slotCounts[2], const float balance[4]) {
  return sr2xFrames(sources, count, x0, y0, tileWidth, tileHeight, out, strength, lumaGain, prior, slotCounts, balance);
}

namespace hooks {

SevenFrameCoreScope::SevenFrameCoreScope(SevenFrameCore<u8> core8u, SevenFrameCore<short> core16s) {
  gCore8u.store(core8u, std::memory_order_relaxed);
  gCore16s.store(core16s, std::memory_order_relaxed);
}

SevenFrameCoreScope::~SevenFrameCoreScope() {
  gCore8u.store(nullptr, std::memory_order_relaxed);
  gCore16s.store(nullptr, std::memory_order_relaxed);
}

}  // namespace hooks

}  // namespace rklib

/*
 * Deinterlaces a luma frame tile by tile: tileAxis sizes the tiles, diBlock gathers nine fields
 * per tile from five source planes with getField, hands them to the field deinterlacer through
 * runCore, and writes its two result fields into alternate output rows with putField. A
 * DIBlockWorkspace keeps the eleven field images and the deinterlacer's work images between tiles,
 * so one workspace serves one tile at a time. Two process-wide atomics hold test replacements of
 * the deinterlacer; FieldCoreScope sets and clears them, and runCore falls back to sr_DIField_*
 * while they are null.
 */
#include "rklib/src/frames/tile_di.h"

#include <algorithm>
#include <atomic>

#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/records/pimg_border.h"
#include "rklib/src/records/work_image.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

constexpr int kSources = 5;
constexpr int kTilesPerAxis = 128;  // pixels of a frame axis per tile, roughly
constexpr int kMinTiles = 2;
constexpr int kFields = 9;

// Null selects the library's deinterlacer; the loads are relaxed, so a change is meant to happen
// only between frames.
std::atomic<hooks::FieldCore<u8>> gCore8u{nullptr};
std::atomic<hooks::FieldCore<short>> gCore16s{nullptr};

// The pointer argument only picks the overload by sample type; its value is never read.
hooks::FieldCore<u8> testCore(u8*) {
  return gCore8u.load(std::memory_order_relaxed);
}
hooks::FieldCore<short> testCore(short*) {
  return gCore16s.load(std::memory_order_relaxed);
}

// Overloads by sample type so the template getField can call one name for border replication.
int replicate(PIMG<u8>* img, int top, int bottom, int left, int right) {
  return replicateBorder_8u(img, top, bottom, left, right);
}
int replicate(PIMG<short>* img, int top, int bottom, int left, int right) {
  return replicateBorder_16s(img, top, bottom, left, right);
}

// Example: n = 720, multiple 4 gives count 5, size 146 raised to 148; n = 100 gives count 2 (the
// minimum), size 52; width 1920, multiple 2 gives count 15, size 130.
TileAxisDI tileAxis(int n, int multiple) {
  const int count = std::max(n / kTilesPerAxis, kMinTiles);
  int size = std::min(n / count + 2, n);
  size = (size + multiple - 1) / multiple * multiple;
  return {count, size};
}

template <class T>
int getField(const T* data, int step, int W, int H, int x, int y, int r, PIMG<T>* field) {
  const int fw = field->width, fh = field->height;
  // Returns before any write, so a field left unfilled here keeps its previous contents.
  if (data == nullptr || W <= 0 || H <= 0 || field->data == nullptr || fw <= 0 || fh <= 0) return 0;
  // Columns [dstX, dstX + cols) of the field from plane columns srcX ...
  long long dstX = x < 0 ? -static_cast<long long>(x) : 0;
  long long srcX = x < 0 ? 0 : x;
  // The overlap of window and plane, e.g. W = 100, x = 90, fw = 30: dstX 0, srcX 90, cols 10; the
  // replicate call fills the other 20 columns from plane column 99.
  long long cols = std::min<long long>(fw - dstX, W - srcX);
  // E.g. x = 120 with W = 100 gives cols < 0: plane column 99 is copied into field column 0 and
  // replicated across; x = -40, fw = 30 puts plane column 0 into field column 29.
  if (cols <= 0) {  // a window beside the plane: its nearest column
    dstX = std::clamp<long long>(dstX, 0, fw - 1);
    srcX = std::clamp<long long>(x, 0, W - 1);
    cols = 1;
  }
  // ... and field lines [dstLine, dstLine + lines) from plane rows srcRow, srcRow + 2, ...
  long long dstLine = 0, srcRow = static_cast<long long>(y) + r;
  if (y < 0) {
    dstLine = -static_cast<long long>(y) / 2;
    srcRow = r;
  }
  long long lines = fh - dstLine;
  // Keeps the last copied row srcRow + 2 (lines - 1) at most H - 1, e.g. H = 100, srcRow = 1: 50
  // lines, rows 1 .. 99.
  if (srcRow + 2 * (lines - 1) > H - 1) lines = srcRow > H - 1 ? 0 : (H - 1 - srcRow) / 2 + 1;
  // dstLine >= fh when the window lies wholly above the plane; lines <= 0 when it starts below it.
  if (lines <= 0 || dstLine >= fh) {  // no row of the field in the plane: its nearest row
    dstLine = std::clamp<long long>(dstLine, 0, fh - 1);
    srcRow = std::clamp<long long>(srcRow, 0, H - 1);
    lines = 1;
  }
  // After the copy, replicate fills dstLine lines above, the rest below, and the columns left and
  // right of the copied block from its edges; its result is not looked at.
  for (long long i = 0; i < lines; ++i) {
    const T* src = prim::rowAt(data, step, static_cast<int>(srcRow + 2 * i)) + srcX;
    std::copy(src, src + cols, field->row(static_cast<int>(dstLine + i)) + dstX);
  }
  (void)replicate(field, static_cast<int>(dstLine), static_cast<int>(fh - dstLine - lines), static_cast<int>(dstX),
                  static_cast<int>(fw - dstX - cols));
  return 1;
}

// Rounds toward minus infinity: floorHalf(-1) = -1, floorHalf(-3) = -2, so putField gets 0 lines,
// not 1, when H - first - 3 is -1 or -2.
long long floorHalf(long long v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

template <class T>
int putField(const PIMG<T>* K, const PIMG<T>* S, int offX, int offY, T* out, int outStep, int W, int H, int x0, int y0,
             int tw, int th, int rowShift) {
  if (out == nullptr || x0 < 0 || y0 < 0 || x0 >= W || y0 >= H || offX < 0 || offY < 0) return 0;
  const long long first = static_cast<long long>(y0) + rowShift;
  long long lines = th / 2;
  if (first + 2 * lines - 1 > H - 2) lines = floorHalf(H - first - 3) + 1;
  // Reads stop at the shorter of the two result images past the offsets.
  lines = std::min<long long>({lines, K->height - offY, S->height - offY});
  const long long cols = std::min<long long>({tw, W - x0, K->width - offX, S->width - offX});
  // Nothing to write still counts as success.
  if (lines <= 0 || cols <= 0) return 1;
  for (long long i = 0; i < lines; ++i) {
    const T* k = K->row(static_cast<int>(offY + i)) + offX;
    const T* s = S->row(static_cast<int>(offY + i)) + offX;
    // K fills rows first, first + 2, ...; S the row just below each.
    std::copy(k, k + cols, prim::rowAt(out, outStep, static_cast<int>(first + 2 * i)) + x0);
    std::copy(s, s + cols, prim::rowAt(out, outStep, static_cast<int>(first + 2 * i + 1)) + x0);
  }
  return 1;
}

// The field deinterlacer on one tile's fields, in its argument order (centre, t-1 .. t-4, t+1 .. t+4).
int runCore(const PIMG<u8>* const f[9], PIMG<u8>* fieldOut, PIMG<u8>* linesOut, float b, float c, int d, float x,
            FieldWorkspace<PIMG<u8>>& ws) {
  // A test core, when set, replaces the library's and gets no workspace.
  if (const auto core = testCore(static_cast<u8*>(nullptr)))
    return core(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, 0);
  return sr_DIField_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, 0, ws);
}
int runCore(const PIMG<short>* const f[9], PIMG<short>* fieldOut, PIMG<short>* linesOut, float b, float c, int d,
            float x, FieldWorkspace<PIMG<short>>& ws) {
  if (const auto core = testCore(static_cast<short*>(nullptr)))
    return core(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, 0);
  return sr_DIField_16s(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, 0, ws);
}

}  // namespace

// Eleven views: f[0] .. f[8] the gathered fields, f[9] and f[10] the deinterlacer's two results.
template <class T>
struct DIBlockWorkspace<T>::Images {
  // The nine fields and the two results of a tile, as views of blocks that grow to the largest tile, and the
  // deinterlacer's work images.
  ScopedImg<PIMG<T>> blocks[kFields + 2];
  PIMG<T> fields[kFields + 2] = {};
  FieldWorkspace<PIMG<T>> core;

  // Called once per tile; every view takes the tile's field size, so the results share the fields'
  // padding offsets.
  void prepare(int fw, int fh) {
    for (int k = 0; k < kFields + 2; ++k) {
      coverWork(blocks[k].get(), fw, fh);
      fields[k] = workView(*blocks[k], fw, fh);
    }
  }
};

template <class T>
DIBlockWorkspace<T>::DIBlockWorkspace() : images_(std::make_unique<Images>()) {}
template <class T>
DIBlockWorkspace<T>::~DIBlockWorkspace() = default;

template class DIBlockWorkspace<u8>;
template class DIBlockWorkspace<short>;

namespace {

template <class T>
int diBlock(const PIMG<T>* const* sources, int count, PIMG<T>* out, int x0, int y0, int tileWidth, int tileHeight,
            int centreEven, int evenFirst, float b, float c, int d, float x, DIBlockWorkspace<T>& workspace) {
  // Every source must be non-empty and of source 0's size, and out likewise, before anything is
  // touched.
  if (count != kSources || sources == nullptr || out == nullptr) return 0;
  const int W = sources[0]->width, H = sources[0]->height;
  for (int k = 0; k < kSources; ++k)
    if (sources[k]->data == nullptr || sources[k]->width != W || sources[k]->height != H) return 0;
  if (out->data == nullptr || out->width != W || out->height != H || x0 < 0 || y0 < 0 || x0 >= W || y0 >= H) return 0;
  // Clips the tile to the frame; the long long sum keeps x0 + tileWidth from overflowing.
  const int tw = static_cast<long long>(x0) + tileWidth > W ? W - x0 : tileWidth;
  const int th = static_cast<long long>(y0) + tileHeight > H ? H - y0 : tileHeight;
  if (tw <= 0 || th <= 0) return 0;
  const int fw = tw + 2 * kTileDIPad;
  // Field lines of the tile plus 38 above and below, made even, e.g. th = 146: 73 + 76 = 149,
  // raised to 150.
  int fh = th / 2 + 2 * kTileDIPad;
  fh += fh & 1;
  auto& work = workspace.images();
  work.prepare(fw, fh);

  // Row shift of the centre field's rows in the output; y0 is even when tiles start at multiples
  // of 4, so parity holds.
  const int cr = centreEven ? 0 : 1;
  const FieldPickDI* picks = fieldPicksDI(centreEven, evenFirst);
  // The field context of 38 lines spans 76 plane rows.
  const int px = x0 - kTileDIPad, py = y0 - 2 * kTileDIPad;
  for (int k = 0; k < kFields; ++k) {
    const PIMG<T>* plane = sources[picks[k].source];
    getField(plane->data, plane->step, W, H, px, py, picks[k].r, &work.fields[k]);
  }
  PIMG<T>* f = work.fields;
  // Reorders the time-ordered picks to the core's order: index 4 is the centre, 3 .. 0 become t-1
  // .. t-4, 5 .. 8 become t+1 .. t+4.
  const PIMG<T>* const core[kFields] = {&f[4], &f[3], &f[2], &f[1], &f[0], &f[5], &f[6], &f[7], &f[8]};
  runCore(core, &f[9], &f[10], b, c, d, x, work.core);
  // The offsets skip the context columns and lines so only the tile's own area is written; results
  // of runCore and putField are not looked at.
  putField(&f[9], &f[10], kTileDIPad, kTileDIPad, out->data, out->step, W, H, x0, y0, tw, th, cr);
  return 1;
}

}  // namespace

// Each pick names a source plane and the row offset r given to getField; element 4 is source 2 in
// every table, with r = 0 when centreEven, else 1.
const FieldPickDI* fieldPicksDI(int centreEven, int evenFirst) {
  static constexpr FieldPickDI kEarlier[2][kFields] = {
      {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}},
      {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}}};
  static constexpr FieldPickDI kLater[2][kFields] = {
      {{0, 1}, {1, 2}, {1, 1}, {2, 2}, {2, 1}, {3, 2}, {3, 1}, {4, 2}, {4, 1}},
      {{0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {4, 1}, {4, 0}}};
  const int even = centreEven != 0 ? 1 : 0;
  // kEarlier when the centre's parity matches the parity of the earlier field, else kLater.
  return (centreEven != 0) == (evenFirst != 0) ? kEarlier[even] : kLater[even];
}

TileAxisDI tileColumnsDI(int width) {
  return tileAxis(width, 2);
}
// Rows in multiples of 4 keep every tile's first row, and so py, even.
TileAxisDI tileRowsDI(int height) {
  return tileAxis(height, 4);
}

int getField_8u(const u8* data, int step, int width, int height, int x, int y, int r, PIMG<u8>* field) {
  return getField(data, step, width, height, x, y, r, field);
}
int getField_16s(const short* data, int step, int width, int height, int x, int y, int r, PIMG<short>* field) {
  return getField(data, step, width, height, x, y, r, field);
}

int putField_8u(const PIMG<u8>* fieldOut, const PIMG<u8>* linesOut, int offX, int offY, u8* out, int outStep, int width,
                int height, int x0, int y0, int tw, int th, int rowShift) {
  return putField(fieldOut, linesOut, offX, offY, out, outStep, width, height, x0, y0, tw, th, rowShift);
}
int putField_16s(const PIMG<short>* fieldOut, const PIMG<short>* linesOut, int offX, int offY, short* out, int outStep,
                 int width, int height, int x0, int y0, int tw, int th, int rowShift) {
  return putField(fieldOut, linesOut, offX, offY, out, outStep, width, height, x0, y0, tw, th, rowShift);
}

int diBlock_8u(const PIMG<u8>* const* sources, int count, PIMG<u8>* out, int x0, int y0, int tileWidth, int tileHeight,
               int centreEven, int evenFirst, float b, float c, int d, float x, DIBlockWorkspace<u8>& workspace) {
  return diBlock(sources, count, out, x0, y0, tileWidth, tileHeight, centreEven, evenFirst, b, c, d, x, workspace);
}
int diBlock_16s(const PIMG<short>* const* sources, int count, PIMG<short>* out, int x0, int y0, int tileWidth,
                int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x,
                DIBlockWorkspace<short>& workspace) {
  return diBlock(sources, count, out, x0, y0, tileWidth, tileHeight, centreEven, evenFirst, b, c, d, x, workspace);
}
int diBlock_8u(const PIMG<u8>* const* sources, int count, PIMG<u8>* out, int x0, int y0, int tileWidth, int tileHeight,
               int centreEven, int evenFirst, float b, float c, int d, float x) {
  // A fresh workspace for a single call; tile loops should pass their own to keep its images.
  DIBlockWorkspace<u8> workspace;
  return diBlock(sources, count, out, x0, y0, tileWidth, tileHeight, centreEven, evenFirst, b, c, d, x, workspace);
}
int diBlock_16s(const PIMG<short>* const* sources, int count, PIMG<short>* out, int x0, int y0, int tileWidth,
                int tileHeight, int centreEven, int evenFirst, float b, float c, int d, float x) {
  DIBlockWorkspace<short> workspace;
  return diBlock(sources, count, out, x0, y0, tileWidth, tileHeight, centreEven, evenFirst, b, c, d, x, workspace);
}

namespace hooks {

// Overrides both cores until the scope ends; the destructor restores the library's by storing
// null.
FieldCoreScope::FieldCoreScope(FieldCore<u8> core8u, FieldCore<short> core16s) {
  gCore8u.store(core8u);
  gCore16s.store(core16s);
}
FieldCoreScope::~FieldCoreScope() {
  gCore8u.store(nullptr);
  gCore16s.store(nullptr);
}

}  // namespace hooks

}  // namespace rklib

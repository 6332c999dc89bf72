#include "rklib/src/frames/di_blocks.h"

#include <algorithm>
#include <cstdint>

#include "prim/colour/ycbcr601.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/frames/argb_to_planes.h"
#include "rklib/src/frames/host_convert.h"
#include "rklib/src/frames/tile_di.h"
#include "rklib/src/multiframe/field_deinterlace.h"
#include "rklib/src/multiframe/field_deinterlace9.h"
#include "rklib/src/records/pimg_border.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;
using i64 = std::int64_t;

constexpr int kSources = 5;
constexpr int kFields = 9;
// The deinterlacers take the fields as t, t-1 .. t-4, t+1 .. t+4; fieldPicksDI lists them as t-4 .. t+4.
constexpr int kCoreOrder[kFields] = {4, 3, 2, 1, 0, 5, 6, 7, 8};

bool rowsHold(i64 step, i64 needed) {
  return needed > 0 && (step < 0 ? -step : step) >= needed;
}

i64 floorHalf(i64 v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// The window of a frame that the field of row offset up to rMax of the window at (x, y), fw x fh, reads: the window
// clipped to the frame, at least one pixel. A field gathered from this window (its origin moved by the window's) is the
// field gathered from the whole frame.
struct ReadWindow {
  int x, y, w, h;
};
ReadWindow readWindowOf(int W, int H, int x, int y, int fw, int fh, int rMax) {
  const int ax = static_cast<int>(std::clamp<i64>(x, 0, W - 1));
  const int ay = static_cast<int>(std::clamp<i64>(y, 0, H - 1));
  const i64 bx = std::max<i64>(ax + 1, std::min<i64>(i64{x} + fw, W));
  // The last row a field reads: a window above the frame starts at row r with field line -y / 2 (toward zero). Rows
  // up to rMax below the window's top are kept too, for a field whose lines all lie outside the frame.
  const i64 last = y < 0 ? rMax + 2 * (i64{fh} - 1 - (-i64{y}) / 2) : i64{y} + rMax + 2 * (i64{fh} - 1);
  const i64 by = std::max<i64>(std::min<i64>(i64{ay} + rMax + 1, H), std::min<i64>(last + 1, H));
  return {ax, ay, static_cast<int>(bx - ax), static_cast<int>(by - ay)};
}

// Luma of a frame window, for gathering its fields.
void windowLuma(const u8* frame, int step, int W, int H, const ReadWindow& p, ScopedImg<PIMG<u8>>& luma) {
  allocImg_8u(luma.get(), p.w, p.h);
  (void)argbTileToLuma_8u(frame, step, W, H, p.x, p.y, luma.get());
}

bool fieldSized(const PIMG<u8>* f) {
  return f != nullptr && f->data != nullptr && f->width > 0 && f->height > 0;
}
bool fieldSized(const PIMG3<u8>* f) {
  return f != nullptr && f->data[0] != nullptr && f->data[1] != nullptr && f->data[2] != nullptr && f->width > 0 &&
         f->height > 0;
}

// The rect (x0, y0, cols x rows) of three planes into samples first..first + 2 of pixels `channels` apart, rows
// dstStep bytes apart.
void storePlanes(const PIMG3<u8>* src, int x0, int y0, int cols, int rows, u8* dst, i64 dstStep, int channels,
                 int first, bool convert) {
  const u8* planes[3];
  for (int k = 0; k < 3; ++k) planes[k] = src->row(k, y0) + x0;
  const prim::Size size{cols, rows};
  if (convert) {
    checkStatus(prim::yCbCr601ToRgb(planes, src->step, dst, dstStep, size, channels, first), MemoryException{});
    return;
  }
  for (int k = 0; k < 3; ++k)
    checkStatus(prim::insertChannel(planes[k], src->step, dst, dstStep, channels, first + k, size), MemoryException{});
}

// (a + b) / 2 to the nearest integer, a half to the even one.
u8 averageEven(int a, int b) {
  const int s = a + b;
  int v = s >> 1;
  if ((s & 1) != 0 && (v & 1) != 0) ++v;
  return static_cast<u8>(v);
}

bool framesOk(const u8* const* frames) {
  if (frames == nullptr) return false;
  for (int k = 0; k < kSources; ++k)
    if (frames[k] == nullptr) return false;
  return true;
}

template <class Core>
int wholeFrameBlock(u8* const* frames, int W, int H, int centreEven, int evenFirst, int mode, Core core) {
  if (!framesOk(frames) || W <= 0 || H < 2 || i64{W} * 3 > INT32_MAX) return 0;
  const int fh = H / 2;
  ScopedImg<PIMG3<u8>> img[kFields + 2];
  for (auto& i : img) allocImg3_8u(i.get(), W, fh);
  const FieldPickDI* picks = fieldPicksDI(centreEven, evenFirst);
  for (int k = 0; k < kFields; ++k)
    (void)getField_8u_C3(frames[picks[k].source], W, H, picks[k].r, img[k].get(), nullptr);
  const PIMG3<u8>* f[kFields];
  for (int k = 0; k < kFields; ++k) f[k] = img[kCoreOrder[k]].get();
  core(f, img[kFields].get(), img[kFields + 1].get());
  return putField_8u_C3(img[kFields].get(), img[kFields + 1].get(), frames[2], W, H, centreEven != 0 ? 0 : 1,
                        mode == 0 ? 1 : 0, nullptr);
}

}  // namespace

int getFieldY_8u_AC4(const u8* frame, int step, int W, int H, int x, int y, int r, PIMG<u8>* field) {
  if (frame == nullptr || W <= 0 || H <= 0 || !rowsHold(step, i64{W} * 4) || !fieldSized(field) || r < 0 || r > 2)
    return 0;
  const ReadWindow p = readWindowOf(W, H, x, y, field->width, field->height, r);
  ScopedImg<PIMG<u8>> luma;
  windowLuma(frame, step, W, H, p, luma);
  return getField_8u(luma->data, luma->step, p.w, p.h, x - p.x, y - p.y, r, field);
}

int getField_8u_AC4(const u8* frame, int step, int W, int H, int x, int y, int r, PIMG3<u8>* field,
                    PIMG3<u8>* /*work*/) {
  if (frame == nullptr || W <= 0 || H <= 0 || !rowsHold(step, i64{W} * 4) || !fieldSized(field) || r < 0 || r > 2)
    return 0;
  // The conversion is per pixel, so converting the window first and gathering its planes gives the gathered
  // conversion.
  const ReadWindow p = readWindowOf(W, H, x, y, field->width, field->height, r);
  ScopedImg<PIMG3<u8>> crop;
  allocImg3_8u(crop.get(), p.w, p.h);
  (void)argbToPlanes3_8u(frame, step, W, H, p.x, p.y, crop.get(), nullptr);
  for (int k = 0; k < 3; ++k) {
    PIMG<u8> plane{field->data[k], field->step, field->width, field->height};
    (void)getField_8u(crop->data[k], crop->step, p.w, p.h, x - p.x, y - p.y, r, &plane);
  }
  return 1;
}

int putField_8u_AC4(const PIMG3<u8>* field, const PIMG3<u8>* lines, int offX, int offY, u8* dst, int dstStep, int W,
                    int H, int x0, int y0, int tw, int th, int rowShift, int convert, PIMG3<u8>* /*work*/) {
  if (!fieldSized(field) || !fieldSized(lines) || dst == nullptr || W <= 0 || H <= 0 ||
      !rowsHold(dstStep, i64{W} * 4) || x0 < 0 || y0 < 0 || x0 >= W || y0 >= H || offX < 0 || offY < 0 || tw <= 0 ||
      th <= 0 || rowShift < 0)
    return 0;
  const i64 first = i64{y0} + rowShift;
  i64 n = th / 2;
  if (first + 2 * n - 1 > H - 2) n = floorHalf(H - first - 3) + 1;
  n = std::min<i64>({n, field->height - offY, lines->height - offY});
  const i64 cols = std::min<i64>({tw, W - x0, field->width - offX, lines->width - offX});
  if (n <= 0 || cols <= 0) return 1;
  const prim::Size size{static_cast<int>(cols), static_cast<int>(n)};
  for (int k = 0; k < 2; ++k) {
    u8* out = prim::rowAt(dst, dstStep, static_cast<int>(first + k)) + static_cast<std::ptrdiff_t>(x0) * 4;
    storePlanes(k == 0 ? field : lines, offX, offY, size.width, size.height, out, 2 * i64{dstStep}, 4, 1, convert != 0);
  }
  return 1;
}

int getField_8u_C3(const u8* frame, int W, int H, int r, PIMG3<u8>* field, PIMG3<u8>* /*work*/) {
  if (frame == nullptr || W <= 0 || H <= 0 || !fieldSized(field) || field->width > W || r < 0 || r > 2) return 0;
  const int fh = field->height;
  const i64 rowBytes = i64{W} * 3;
  // Lines past the frame (the last line of a field two rows down, or a frame lower than the field) repeat the
  // last line inside it.
  int srcRow = r, lines = r > H - 1 ? 0 : std::min<int>(fh, (H - 1 - r) / 2 + 1);
  if (lines == 0) {
    srcRow = H - 1;
    lines = 1;
  }
  checkStatus(prim::rgbToYCbCr601(frame + srcRow * rowBytes, 2 * rowBytes, field->data, field->step,
                                  prim::Size{field->width, lines}, 3, 0),
              MemoryException{});
  if (lines < fh) (void)replicateBorder_8u_P3(field, 0, fh - lines, 0, 0);
  return 1;
}

int putField_8u_C3(const PIMG3<u8>* field, const PIMG3<u8>* lines, u8* frame, int W, int H, int rowShift, int convert,
                   PIMG3<u8>* /*work*/) {
  if (!fieldSized(field) || !fieldSized(lines) || frame == nullptr || W <= 0 || H <= 0 || rowShift < 0) return 0;
  const i64 rowBytes = i64{W} * 3;
  for (int k = 0; k < 2; ++k) {
    const PIMG3<u8>* img = k == 0 ? field : lines;
    const i64 row0 = i64{rowShift} + k;
    if (row0 > H - 1) continue;
    const int n = static_cast<int>(std::min<i64>(img->height, (H - 1 - row0) / 2 + 1));
    const int cols = std::min(W, img->width);
    storePlanes(img, 0, 0, cols, n, frame + row0 * rowBytes, 2 * rowBytes, 3, 0, convert != 0);
  }
  return 1;
}

int diBlock_8u_AC4(const u8* const* frames, const int* steps, const void* /*unused*/, u8* dst, int dstStep, int W,
                   int H, int x0, int y0, int tileWidth, int tileHeight, int centreEven, int evenFirst, float b,
                   float c, int d, float x, int mode) {
  if (!framesOk(frames) || steps == nullptr || dst == nullptr || W <= 0 || H <= 0 || !rowsHold(dstStep, i64{W} * 4))
    return 0;
  for (int k = 0; k < kSources; ++k)
    if (!rowsHold(steps[k], i64{W} * 4)) return 0;
  // An odd y0 would put the centre field's rows on the other parity.
  if (x0 < 0 || y0 < 0 || x0 >= W || y0 >= H || (y0 & 1) != 0 || tileWidth <= 0 || tileHeight <= 0) return 0;
  const int tw = i64{x0} + tileWidth > W ? W - x0 : tileWidth;
  const int th = i64{y0} + tileHeight > H ? H - y0 : tileHeight;
  const int fw = tw + 2 * kTileDIPad;
  int fh = th / 2 + 2 * kTileDIPad;
  fh += fh & 1;
  const int px = x0 - kTileDIPad, py = y0 - 2 * kTileDIPad;
  const int cr = centreEven != 0 ? 0 : 1;

  // The luma of every frame's window once, then its fields from it.
  const ReadWindow window = readWindowOf(W, H, px, py, fw, fh, 2);
  ScopedImg<PIMG<u8>> luma[kSources];
  for (int k = 0; k < kSources; ++k) windowLuma(frames[k], steps[k], W, H, window, luma[k]);
  ScopedImg<PIMG<u8>> fields[kFields + 2];
  for (auto& f : fields) allocImg_8u(f.get(), fw, fh);
  const FieldPickDI* picks = fieldPicksDI(centreEven, evenFirst);
  for (int k = 0; k < kFields; ++k)
    (void)getField_8u(luma[picks[k].source]->data, luma[picks[k].source]->step, window.w, window.h, px - window.x,
                      py - window.y, picks[k].r, fields[k].get());
  ScopedImg<PIMG3<u8>> centre, missing;
  allocImg3_8u(centre.get(), fw, fh);
  allocImg3_8u(missing.get(), fw, fh);
  (void)getField_8u_AC4(frames[2], steps[2], W, H, px, py, cr, centre.get(), nullptr);

  PIMG<u8>* f[kFields];
  for (int k = 0; k < kFields; ++k) f[k] = fields[kCoreOrder[k]].get();
  PIMG<u8>* fieldOut = fields[kFields].get();
  PIMG<u8>* linesOut = fields[kFields + 1].get();
  (void)sr_DIField_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut, linesOut, b, c, d, x, mode);

  // The written region: the tile's columns and its field lines from line kTileDIPad. The missing lines' chroma is
  // the centre's averaged with the line below (inside the field: the tile's lines end 38 lines before it does).
  const int lines = th / 2;
  for (int i = kTileDIPad; i < kTileDIPad + lines; ++i) {
    std::copy(fieldOut->row(i) + kTileDIPad, fieldOut->row(i) + kTileDIPad + tw, centre->row(0, i) + kTileDIPad);
    std::copy(linesOut->row(i) + kTileDIPad, linesOut->row(i) + kTileDIPad + tw, missing->row(0, i) + kTileDIPad);
    for (int k = 1; k < 3; ++k) {
      const u8* above = centre->row(k, i);
      const u8* below = centre->row(k, i + 1);
      u8* out = missing->row(k, i);
      for (int j = kTileDIPad; j < kTileDIPad + tw; ++j) out[j] = averageEven(above[j], below[j]);
    }
  }
  return putField_8u_AC4(centre.get(), missing.get(), kTileDIPad, kTileDIPad, dst, dstStep, W, H, x0, y0, tw, th, cr,
                         mode == 0 ? 1 : 0, nullptr);
}

int diBlock_8u_C3(u8* const* frames, int W, int H, int centreEven, int evenFirst, float b, float c, float e, int d,
                  float x, const float* sigmas, int mode) {
  if (sigmas == nullptr) return 0;
  return wholeFrameBlock(frames, W, H, centreEven, evenFirst, mode,
                         [&](const PIMG3<u8>* const* f, PIMG3<u8>* fieldOut, PIMG3<u8>* linesOut) {
                           (void)sr_DIFieldYCbCr(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], fieldOut,
                                                 linesOut, b, c, e, d, x, sigmas, mode);
                         });
}

int diBlock2_8u_C3(u8* const* frames, int W, int H, int centreEven, int evenFirst, int mode, float f, float e,
                   int count) {
  return wholeFrameBlock(frames, W, H, centreEven, evenFirst, mode,
                         [&](const PIMG3<u8>* const* fl, PIMG3<u8>* fieldOut, PIMG3<u8>* linesOut) {
                           (void)sr_DI9YFieldYCbCr(fl[0], fl[1], fl[2], fl[3], fl[4], fl[5], fl[6], fl[7], fl[8],
                                                   fieldOut, linesOut, mode == 1 ? 1 : 0, e, f, 1.0f, 0.05f, count);
                         });
}

}  // namespace rklib

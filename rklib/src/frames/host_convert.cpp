/*
 * Moves pixel data between host buffers and the library's planar records. It covers copies between
 * three- and four-sample pixel layouts, in-place YCbCr/RGB conversion of four-sample buffers, and
 * moving rows between a frame and its fields. It also writes one planar record, or four 2x phases,
 * back into packed or ARGB buffers, loads tiles into luma or float planes, and steps a tile
 * iterator over an area. Phases are taken in the order (0,0), (1,0), (0,1), (1,1), and kPhaseDx /
 * kPhaseDy give each one's column and row offset in the 2x destination. Window readers clamp
 * coordinates to the source, so positions outside it repeat the edge pixels. Entries return 0 when
 * their checks refuse the arguments and 1 when done, and failing prim calls go through checkStatus
 * with a MemoryException.
 */
#include "rklib/src/frames/host_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "prim/colour/ycbcr601.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/colour/colour.h"
#include "rklib/src/frames/planes_to_argb.h"
#include "rklib/src/records/pimg_copy.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;
using i64 = std::int64_t;

// A host buffer's rows hold `needed` bytes: positive sizes and a step at least that long (either sign).
bool rowsHold(i64 step, i64 needed) {
  // The step is compared by magnitude, so a negative (bottom-up) step of -12 holds a 12-byte row.
  // `needed` is 64-bit, so width times pixel size cannot wrap before the compare.
  return needed > 0 && (step < 0 ? -step : step) >= needed;
}

// The row length is width x bytesPerPixel, computed in 64 bits. Heights are not compared with any
// buffer size, so the caller's buffer must really have `height` rows.
bool frameOk(const void* data, int step, int width, int height, int bytesPerPixel) {
  return data != nullptr && width > 0 && height > 0 && rowsHold(step, i64{width} * bytesPerPixel);
}

// Maps any coordinate into 0 .. n - 1 and needs n > 0: with n = 10, -3 gives 0 and 12 gives 9. The
// window readers use it to repeat edge rows and columns.
int clampTo(i64 v, int n) {
  return static_cast<int>(std::clamp<i64>(v, 0, n - 1));
}

template <class T>
bool hasPlanes(const PIMG3<T>* r) {
  // The three planes share one step and one size, so a single row check covers all of them.
  return r != nullptr && r->width > 0 && r->height > 0 && r->data[0] != nullptr && r->data[1] != nullptr &&
         r->data[2] != nullptr && rowsHold(r->step, i64{r->width} * static_cast<i64>(sizeof(T)));
}

template <class T>
bool hasPlane(const PIMG<T>* r) {
  return r != nullptr && r->width > 0 && r->height > 0 && r->data != nullptr &&
         rowsHold(r->step, i64{r->width} * static_cast<i64>(sizeof(T)));
}

// Three-sample pixels of src (stepBytes) into samples first..first + 2 of four-sample pixels.
template <class S, class D, class Rule>
int regionCopy(D* dst, i64 dstStepBytes, int dstX, int dstY, int width, int height, const S* src, i64 srcStepBytes,
               int srcX, int srcY, int first, Rule rule) {
  // Rows of the buffers are not counted; only row lengths are checked, so both buffers must reach
  // row y + height - 1.
  if (dst == nullptr || src == nullptr || width <= 0 || height <= 0) return 0;
  if (dstX < 0 || dstY < 0 || srcX < 0 || srcY < 0) return 0;
  // The destination rows must hold dstX + width four-sample pixels, and the source rows srcX +
  // width three-sample pixels, both in bytes of their own sample type.
  if (!rowsHold(dstStepBytes, (i64{dstX} + width) * 4 * static_cast<i64>(sizeof(D))) ||
      !rowsHold(srcStepBytes, (i64{srcX} + width) * 3 * static_cast<i64>(sizeof(S))))
    return 0;
  for (int i = 0; i < height; ++i) {
    // `first` picks which three of the four samples receive data: 1 leaves sample 0 as it was, 0
    // leaves sample 3.
    D* d = prim::rowAt(dst, dstStepBytes, dstY + i) + static_cast<std::ptrdiff_t>(dstX) * 4 + first;
    const S* s = prim::rowAt(src, srcStepBytes, srcY + i) + static_cast<std::ptrdiff_t>(srcX) * 3;
    for (int j = 0; j < width; ++j)
      for (int k = 0; k < 3; ++k) d[4 * j + k] = rule(s[3 * j + k]);
  }
  return 1;
}

// Samples first..first + 2 of the four-sample source pixel nearest to (x + j, y + i) into three-sample pixel (j, i).
template <class S, class D, class Rule>
int windowCrop(D* dst, i64 dstStepBytes, int dstWidth, int dstHeight, const S* src, i64 srcStepBytes, int srcWidth,
               int srcHeight, int x, int y, int first, Rule rule) {
  // Unlike regionCopy, every source position goes through clampTo, so x and y may be negative or
  // run past the source, and the window then repeats the edge pixels.
  if (dst == nullptr || src == nullptr || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  if (!rowsHold(dstStepBytes, i64{dstWidth} * 3 * static_cast<i64>(sizeof(D))) ||
      !rowsHold(srcStepBytes, i64{srcWidth} * 4 * static_cast<i64>(sizeof(S))))
    return 0;
  for (int i = 0; i < dstHeight; ++i) {
    // A window row above the source, such as y + i = -2, reads source row 0; one below the source
    // reads row srcHeight - 1.
    const S* s = prim::rowAt(src, srcStepBytes, clampTo(i64{y} + i, srcHeight)) + first;
    D* d = prim::rowAt(dst, dstStepBytes, i);
    for (int j = 0; j < dstWidth; ++j) {
      const S* p = s + static_cast<std::ptrdiff_t>(clampTo(i64{x} + j, srcWidth)) * 4;
      for (int k = 0; k < 3; ++k) d[3 * j + k] = rule(p[k]);
    }
  }
  return 1;
}

// Identity rule for copies whose source and destination sample types match.
constexpr auto kSame = [](auto v) { return v; };

// Frame rows parity + 2i <-> packed field rows i, for i < height / 2.
template <class T>
int fieldCopy(int parity, T* frame, int width, int height, T* field, bool toFrame) {
  // Both buffers are packed, with rows exactly 3 x width samples and no padding.
  if (frame == nullptr || field == nullptr || width <= 0 || height <= 0 || (parity != 0 && parity != 1)) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 * sizeof(T);
  const std::ptrdiff_t rowSamples = static_cast<std::ptrdiff_t>(width) * 3;
  // Only height / 2 field rows are moved: with height 5 and parity 0, frame rows 0 and 2 are moved
  // and row 4 is left alone; parity 1 moves rows 1 and 3.
  for (int i = 0; i < height / 2; ++i) {
    T* f = frame + (parity + 2 * static_cast<std::ptrdiff_t>(i)) * rowSamples;
    T* g = field + static_cast<std::ptrdiff_t>(i) * rowSamples;
    if (toFrame)
      std::memcpy(f, g, rowBytes);
    else
      std::memcpy(g, f, rowBytes);
  }
  return 1;
}

// The rect (x0, y0, w x h) of three 8-bit planes as three-sample pixels in `out` (w x h, three channels), converted
// from YCbCr to RGB or interleaved as it is.
void planesToC3_8u(const PIMG3<u8>* src, int x0, int y0, int w, int h, bool convert, PIMG<u8>* out) {
  // No bounds are checked here; callers ensure the rectangle (x0, y0, w, h) lies inside src and
  // that `out` holds w x h pixels.
  const u8* planes[3];
  for (int k = 0; k < 3; ++k) planes[k] = src->row(k, y0) + x0;
  const prim::Size size{w, h};
  if (convert) {
    // One call converts all three planes into channels 0..2 of `out`.
    checkStatus(prim::yCbCr601ToRgb(planes, src->step, out->data, out->step, size, 3, 0), MemoryException{});
    return;
  }
  for (int k = 0; k < 3; ++k)
    checkStatus(prim::insertChannel(planes[k], src->step, out->data, out->step, 3, k, size), MemoryException{});
}

// Three-sample pixels (j, i) of `px` into samples first..first + 2 of dst pixel (2(x + j) + dx, 2(y + i) + dy).
template <class T>
void scatterPhase(const PIMG<T>* px, int cols, int rows, T* dst, i64 dstStepBytes, int dstChannels, int first, int x,
                  int y, int dx, int dy) {
  // Source pixel j lands in destination column 2(x + j) + dx, so each phase writes every other
  // column and every other row, and the other phases fill the gaps. For example, x = 0, dx = 1, j
  // = 2 goes to column 5.
  for (int i = 0; i < rows; ++i) {
    const T* s = px->row(i);
    T* d = prim::rowAt(dst, dstStepBytes, 2 * (y + i) + dy) + static_cast<std::ptrdiff_t>(2 * x + dx) * dstChannels +
           first;
    for (int j = 0; j < cols; ++j)
      for (int k = 0; k < 3; ++k) d[static_cast<std::ptrdiff_t>(2 * j) * dstChannels + k] = s[3 * j + k];
  }
}

template <class T>
bool phasesOk(const PIMG3<T>* const ph[4]) {
  // Phase 0's size decides how much is read from every phase, so the other three phases only need
  // to be at least that large.
  if (!hasPlanes(ph[0])) return false;
  for (int k = 1; k < 4; ++k)
    if (!hasPlanes(ph[k]) || ph[k]->width < ph[0]->width || ph[k]->height < ph[0]->height) return false;
  return true;
}

// Offsets indexed by phase number, in the same order as the ph[] arrays built by the callers.
constexpr int kPhaseDx[4] = {0, 1, 0, 1};
constexpr int kPhaseDy[4] = {0, 0, 1, 1};

template <class T>
int colorTypeCheck(int type, void* data, int rowStepBytes, int width, int height) {
  // Type codes outside kColorARGB8 .. kColorNone are refused. kColorARGB16 pixels take 8 bytes and
  // every other accepted type takes 4.
  if (type < kColorARGB8 || type > kColorNone) return 0;
  return frameOk(data, rowStepBytes, width, height, type == kColorARGB16 ? 8 : 4) ? 1 : 0;
}

template <class T>
int floatPlanesWindow(const T* src, int srcStrideBytes, int sw, int sh, int x, int y, PIMG3<float>* dst,
                      PIMG<T>* work) {
  // `work` is resized to dst's size and stages one channel at a time, before prim::convert turns
  // it into float plane k.
  if (!frameOk(src, srcStrideBytes, sw, sh, 4 * static_cast<int>(sizeof(T))) || !hasPlanes(dst) || work == nullptr)
    return 0;
  const int w = dst->width, h = dst->height;
  fitImg(work, makeSize(w, h));
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < h; ++i) {
      // Plane k takes sample k + 1 of each four-sample pixel, so sample 0 is skipped. Rows and
      // columns outside the source repeat the edge.
      const T* s = prim::rowAt(src, srcStrideBytes, clampTo(i64{y} + i, sh)) + 1 + k;
      T* d = work->row(i);
      for (int j = 0; j < w; ++j) d[j] = s[static_cast<std::ptrdiff_t>(clampTo(i64{x} + j, sw)) * 4];
    }
    checkStatus(prim::convert(work->data, work->step, dst->data[k], dst->step, prim::Size{w, h}), MemoryException{});
  }
  return 1;
}

}  // namespace

int ycbcrToRGB_8u_I(void* data, int rowStepBytes, int width, int height, int channels, int first) {
  // The channel checks allow three-channel buffers only with first 0, and four-channel buffers
  // with first 0 or 1.
  if ((channels != 3 && channels != 4) || first < 0 || first + 3 > channels ||
      !frameOk(data, rowStepBytes, width, height, channels))
    return 0;
  ScopedImg<PIMG3<u8>> planes;
  allocImg3_8u(planes.get(), width, height);
  const prim::Size size{width, height};
  u8* px = static_cast<u8*>(data);
  // The channels are first copied into separate planes, because the conversion then writes its RGB
  // result back over the same pixels it would otherwise still be reading.
  for (int k = 0; k < 3; ++k)
    checkStatus(prim::extractChannel(px, rowStepBytes, channels, first + k, planes->data[k], planes->step, size),
                MemoryException{});
  const u8* const in[3] = {planes->data[0], planes->data[1], planes->data[2]};
  checkStatus(prim::yCbCr601ToRgb(in, planes->step, px, rowStepBytes, size, channels, first), MemoryException{});
  return 1;
}

int colorTypeToRGB(int type, void* data, int rowStepBytes, int width, int height) {
  // The type is checked before dispatch. kColorARGB16 and kColorNone go to their own routines, and
  // every other accepted type is treated as 8-bit pixels with the colour in samples 1..3.
  if (colorTypeCheck<u8>(type, data, rowStepBytes, width, height) == 0) return 0;
  if (type == kColorARGB16) return YCbCr2RGB_16u_AC4(data, rowStepBytes, width, height);
  if (type == kColorNone) return convertNone(data, rowStepBytes, width, height);
  return ycbcrToRGB_8u_I(data, rowStepBytes, width, height, 4, 1);
}

int colorTypeFromRGB(int type, void* data, int rowStepBytes, int width, int height) {
  if (colorTypeCheck<u8>(type, data, rowStepBytes, width, height) == 0) return 0;
  if (type == kColorARGB16) return RGB2YCbCr_16u_AC4(data, rowStepBytes, width, height);
  if (type == kColorNone) return convertNone(data, rowStepBytes, width, height);
  // The 8-bit path reads samples 1..3 into three temporary planes, then inserts plane k back into
  // sample k + 1 of each pixel.
  ScopedImg<PIMG3<u8>> planes;
  allocImg3_8u(planes.get(), width, height);
  const prim::Size size{width, height};
  u8* px = static_cast<u8*>(data);
  checkStatus(prim::rgbToYCbCr601(px, rowStepBytes, planes->data, planes->step, size, 4, 1), MemoryException{});
  for (int k = 0; k < 3; ++k)
    checkStatus(prim::insertChannel(planes->data[k], planes->step, px, rowStepBytes, 4, k + 1, size),
                MemoryException{});
  return 1;
}

int swapRB_8uC4(void* data, int rowStepBytes, int width, int height) {
  // Samples 0 and 2 of each four-byte pixel trade places, and samples 1 and 3 stay where they are.
  if (!frameOk(data, rowStepBytes, width, height, 4)) return 0;
  for (int i = 0; i < height; ++i) {
    u8* p = prim::rowAt(static_cast<u8*>(data), rowStepBytes, i);
    for (int j = 0; j < width; ++j) std::swap(p[4 * j], p[4 * j + 2]);
  }
  return 1;
}

int rgbToARGB_16s16u(unsigned short* dst, int dstStep, int dstX, int dstY, int width, int height, const short* src,
                     int srcStep, int srcX, int srcY) {
  // The steps are given in samples and are doubled to bytes in 64 bits. Negative samples become 0,
  // so -5 is stored as 0 and 300 stays 300.
  return regionCopy(dst, i64{dstStep} * 2, dstX, dstY, width, height, src, i64{srcStep} * 2, srcX, srcY, 1,
                    [](short v) { return static_cast<unsigned short>(v < 0 ? 0 : v); });
}

int rgbToARGB_16s(short* dst, int dstStep, int dstX, int dstY, int width, int height, const short* src, int srcStep,
                  int srcX, int srcY) {
  // Same copy as rgbToARGB_16s16u, but the samples are stored unchanged.
  return regionCopy(dst, i64{dstStep} * 2, dstX, dstY, width, height, src, i64{srcStep} * 2, srcX, srcY, 1, kSame);
}

int rgbToRGBX_8u(u8* dst, int dstStep, int dstX, int dstY, int width, int height, const u8* src, int srcStep, int srcX,
                 int srcY) {
  // With first 0 the colour fills samples 0..2 and sample 3 of each pixel keeps its value.
  return regionCopy(dst, dstStep, dstX, dstY, width, height, src, srcStep, srcX, srcY, 0, kSame);
}

int rgbToARGB_8u(u8* dst, int dstStep, int dstX, int dstY, int width, int height, const u8* src, int srcStep, int srcX,
                 int srcY) {
  // With first 1 the colour fills samples 1..3 and sample 0 keeps its value.
  return regionCopy(dst, dstStep, dstX, dstY, width, height, src, srcStep, srcX, srcY, 1, kSame);
}

int argbToRGB_16u16s(short* dst, int dstStep, int dstWidth, int dstHeight, const unsigned short* src, int srcStep,
                     int srcWidth, int srcHeight, int x, int y) {
  // Samples above 32767 saturate when they become signed: 40000 becomes 32767.
  return windowCrop(dst, i64{dstStep} * 2, dstWidth, dstHeight, src, i64{srcStep} * 2, srcWidth, srcHeight, x, y, 1,
                    [](unsigned short v) { return static_cast<short>(std::min<int>(v, 32767)); });
}

int argbToRGB_16s(short* dst, int dstStep, int dstWidth, int dstHeight, const short* src, int srcStep, int srcWidth,
                  int srcHeight, int x, int y) {
  return windowCrop(dst, i64{dstStep} * 2, dstWidth, dstHeight, src, i64{srcStep} * 2, srcWidth, srcHeight, x, y, 1,
                    kSame);
}

int rgbxToRGB_8u(u8* dst, int dstStep, int dstWidth, int dstHeight, const u8* src, int srcStep, int srcWidth,
                 int srcHeight, int x, int y) {
  // The same window crop from samples 0..2 of four-byte pixels.
  return windowCrop(dst, dstStep, dstWidth, dstHeight, src, srcStep, srcWidth, srcHeight, x, y, 0, kSame);
}

int argbToRGB_8u(u8* dst, int dstStep, int dstWidth, int dstHeight, const u8* src, int srcStep, int srcWidth,
                 int srcHeight, int x, int y) {
  return windowCrop(dst, dstStep, dstWidth, dstHeight, src, srcStep, srcWidth, srcHeight, x, y, 1, kSame);
}

int fieldToFrame_8uC3(int parity, u8* frame, int width, int height, const u8* field) {
  // With toFrame true, fieldCopy only reads the field, so the const_cast leaves the caller's field
  // unwritten.
  return fieldCopy(parity, frame, width, height, const_cast<u8*>(field), true);
}
int fieldToFrame_16sC3(int parity, short* frame, int width, int height, const short* field) {
  return fieldCopy(parity, frame, width, height, const_cast<short*>(field), true);
}
int frameToField_8uC3(int parity, const u8* frame, int width, int height, u8* field) {
  // With toFrame false, fieldCopy only reads the frame.
  return fieldCopy(parity, const_cast<u8*>(frame), width, height, field, false);
}
int frameToField_16sC3(int parity, const short* frame, int width, int height, short* field) {
  return fieldCopy(parity, const_cast<short*>(frame), width, height, field, false);
}

int planesToRGB_8u(const PIMG3<u8>* src, u8* dst, int dstPitch, int dstRows, int convert, PIMG3<u8>* /*work*/) {
  // dstPitch counts pixels, so a row takes dstPitch x 3 bytes, and that value must fit in an int.
  if (!hasPlanes(src) || dst == nullptr || dstRows <= 0 || dstPitch < src->width || i64{dstPitch} * 3 > INT32_MAX)
    return 0;
  // Only the smaller of the two heights is written: a source 10 rows high with dstRows 8 writes 8
  // rows.
  const int w = src->width, rows = std::min(src->height, dstRows);
  PIMG<u8> out{dst, dstPitch * 3, w, rows};
  planesToC3_8u(src, 0, 0, w, rows, convert != 0, &out);
  return 1;
}

int planesToRGB_16s(const PIMG3<short>* src, short* dst, int dstPitch, int dstRows, int convert) {
  if (!hasPlanes(src) || dst == nullptr || dstRows <= 0 || dstPitch < src->width) return 0;
  const int w = src->width, h = src->height;
  ScopedImg<PIMG<short>> px;
  if (convert != 0) {
    // The whole record is converted into px first. A conversion failure returns 0 before anything
    // reaches dst.
    if (YUV2RGB_16s_P3C3R(src, px.get(), ImgRect{0, 0, w, h}) == 0) return 0;
  } else {
    checkStatus(copyImg_16s_P3C3(src, px.get()), MemoryException{});
  }
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 3 * sizeof(short);
  for (int i = 0; i < std::min(h, dstRows); ++i)
    std::memcpy(dst + static_cast<std::ptrdiff_t>(i) * 3 * dstPitch, px->row(i), rowBytes);
  return 1;
}

int planesToARGBRect_8u(const PIMG3<u8>* src, int srcX, int srcY, u8* dst, int dstStrideBytes, int dstWidth,
                        int dstHeight, int x, int y, int width, int height, int convert, PIMG3<u8>* work) {
  if (!hasPlanes(src) || width <= 0 || height <= 0) return 0;
  // Each plane is wrapped as its own single-plane record sharing the source step and size, which
  // is the form planesToARGB_8u takes.
  const PIMG<u8> planes[3] = {{src->data[0], src->step, src->width, src->height},
                              {src->data[1], src->step, src->width, src->height},
                              {src->data[2], src->step, src->width, src->height}};
  return planesToARGB_8u(&planes[0], &planes[1], &planes[2], srcX, srcY, dst, dstStrideBytes, dstWidth, dstHeight, x, y,
                         width, height, static_cast<unsigned char>(convert != 0), work);
}

int phasesToRGB_8u(const PIMG3<u8>* p00, const PIMG3<u8>* p10, const PIMG3<u8>* p01, const PIMG3<u8>* p11, u8* dst,
                   int dstStepBytes, int /*spare*/, int dstRows, int convert, PIMG3<u8>* /*work*/) {
  const PIMG3<u8>* const ph[4] = {p00, p10, p01, p11};
  if (!phasesOk(ph) || dst == nullptr || dstRows <= 0) return 0;
  const int w = p00->width, h = p00->height;
  // Each destination row must hold 2w RGB pixels, which is 6w bytes.
  if (!rowsHold(dstStepBytes, i64{w} * 6)) return 0;
  ScopedImg<PIMG<u8>> px;
  allocImg<u8>(px.get(), makeSize(w, h), 3);
  for (int k = 0; k < 4; ++k) {
    // A phase with row offset dy owns destination rows dy, dy + 2, and so on. With dstRows 5,
    // phases with dy 0 get 3 rows (0, 2, 4) and phases with dy 1 get 2 rows (1, 3). With dstRows 1
    // the second kind gets none and is skipped.
    const int rows = std::min(h, (dstRows - kPhaseDy[k] + 1) / 2);
    if (rows <= 0) continue;
    // px is sized w x h once and reused by every phase; each phase fills only its first `rows`
    // rows.
    planesToC3_8u(ph[k], 0, 0, w, rows, convert != 0, px.get());
    scatterPhase(px.get(), w, rows, dst, dstStepBytes, 3, 0, 0, 0, kPhaseDx[k], kPhaseDy[k]);
  }
  return 1;
}

int phasesToRGB_16s(const PIMG3<short>* p00, const PIMG3<short>* p10, const PIMG3<short>* p01, const PIMG3<short>* p11,
                    short* dst, int dstStepSamples, int /*spare*/, int dstRows, int convert) {
  const PIMG3<short>* const ph[4] = {p00, p10, p01, p11};
  if (!phasesOk(ph) || dst == nullptr || dstRows <= 0) return 0;
  const int w = p00->width, h = p00->height;
  // The step in samples is doubled to bytes, and each destination row must hold 2w pixels of three
  // shorts, which is 12w bytes.
  if (!rowsHold(i64{dstStepSamples} * 2, i64{w} * 12)) return 0;
  ScopedImg<PIMG<short>> px;
  for (int k = 0; k < 4; ++k) {
    const int rows = std::min(h, (dstRows - kPhaseDy[k] + 1) / 2);
    if (rows <= 0) continue;
    // The phase is read over p00's size, as every phase is stored at p00's size.
    const PIMG3<short> part{{ph[k]->data[0], ph[k]->data[1], ph[k]->data[2]}, ph[k]->step, w, h};
    if (convert != 0) {
      if (YUV2RGB_16s_P3C3R(&part, px.get(), ImgRect{0, 0, w, h}) == 0) return 0;
    } else {
      checkStatus(copyImg_16s_P3C3(&part, px.get()), MemoryException{});
    }
    // Rows are limited to `rows` here, although the conversion above covers all h rows of the
    // phase.
    scatterPhase(px.get(), w, rows, dst, i64{dstStepSamples} * 2, 3, 0, 0, 0, kPhaseDx[k], kPhaseDy[k]);
  }
  return 1;
}

int phasesToARGB_8u(const PIMG3<u8>* p00, const PIMG3<u8>* p10, const PIMG3<u8>* p01, const PIMG3<u8>* p11, int srcX,
                    int srcY, u8* dst, int dstStrideBytes, int dstWidth, int dstHeight, int x, int y, int width,
                    int height, int convert, PIMG3<u8>* /*work*/) {
  const PIMG3<u8>* const ph[4] = {p00, p10, p01, p11};
  if (!phasesOk(ph) || !frameOk(dst, dstStrideBytes, dstWidth, dstHeight, 4) || width <= 0 || height <= 0) return 0;
  // x and y are tile coordinates before enlarging, so the tile's 2x origin (2x, 2y) must lie
  // inside the destination.
  if (x < 0 || y < 0 || i64{x} * 2 >= dstWidth || i64{y} * 2 >= dstHeight) return 0;
  // The source rectangle must lie inside phase 0, and phaseOk has already made sure it is no
  // larger than the other phases.
  if (srcX < 0 || srcY < 0 || i64{srcX} + width > p00->width || i64{srcY} + height > p00->height) return 0;
  const i64 right = 2 * (i64{x} + width), bottom = 2 * (i64{y} + height);
  // Index 0 is the count for even destination columns and index 1 for odd ones. When the 2x tile
  // reaches or passes the right edge, the counts are cut. For example, dstWidth 12, x 2 and width
  // 4 give 4 even columns (4..10) and 3 odd columns (5, 7, 9), so column 11 is not written here.
  // The same rule applies to rows.
  const int cols[2] = {dstWidth >= right ? width : dstWidth / 2 - x, dstWidth > right ? width : (dstWidth - 1) / 2 - x};
  const int rows[2] = {dstHeight >= bottom ? height : dstHeight / 2 - y,
                       dstHeight > bottom ? height : (dstHeight - 1) / 2 - y};
  ScopedImg<PIMG<u8>> px;
  // The odd count never exceeds the even one, so a buffer of cols[0] x rows[0] holds every phase.
  allocImg<u8>(px.get(), makeSize(cols[0], rows[0]), 3);
  for (int k = 0; k < 4; ++k) {
    const int c = cols[kPhaseDx[k]], r = rows[kPhaseDy[k]];
    if (c <= 0 || r <= 0) continue;
    planesToC3_8u(ph[k], srcX, srcY, c, r, convert != 0, px.get());
    // Four channels with first 1 put the colour in samples 1..3, and sample 0 of each destination
    // pixel is left as it was.
    scatterPhase(px.get(), c, r, dst, dstStrideBytes, 4, 1, x, y, kPhaseDx[k], kPhaseDy[k]);
  }
  return 1;
}

int rgbToPlanes3_16s(const short* src, int srcStepSamples, int rowLength, int rows, PIMG3<short>* dst) {
  // rowLength counts pixels and must cover dst's width. `rows` is how many rows the source
  // actually has.
  if (src == nullptr || !hasPlanes(dst) || rows <= 0 || rowLength < dst->width) return 0;
  const int w = dst->width, h = dst->height;
  // Each source row must hold w pixels of three shorts, which is 6w bytes.
  if (!rowsHold(i64{srcStepSamples} * 2, i64{w} * 6)) return 0;
  ScopedImg<PIMG<unsigned short>> px;
  allocImg<unsigned short>(px.get(), makeSize(w, h), 3);
  const int loaded = std::min(rows, h);
  for (int i = 0; i < h; ++i) {
    // Rows the source does not have repeat its last one, so no unset sample reaches the conversion.
    const short* s = src + static_cast<std::ptrdiff_t>(std::min(i, loaded - 1)) * srcStepSamples;
    unsigned short* d = px->row(i);
    // Negative samples are clipped to 0 before the unsigned conversion to Y, U, V.
    for (int j = 0; j < 3 * w; ++j) d[j] = static_cast<unsigned short>(s[j] < 0 ? 0 : s[j]);
  }
  return RGB2YUV_16u16s_C3P3R(px.get(), dst, ImgRect{0, 0, w, h});
}

int argbTileToLuma_8u(const u8* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y, PIMG<u8>* dst) {
  if (!frameOk(src, srcStrideBytes, srcWidth, srcHeight, 4) || !hasPlane(dst)) return 0;
  const int w = dst->width, h = dst->height;
  // Columns inside the source are converted once per row; the margins repeat the edge values.
  const int left = static_cast<int>(std::clamp<i64>(-i64{x}, 0, w));
  const int end = static_cast<int>(std::clamp<i64>(i64{srcWidth} - x, left, w));
  for (int i = 0; i < h; ++i) {
    const u8* s = prim::rowAt(src, srcStrideBytes, clampTo(i64{y} + i, srcHeight));
    u8* d = dst->row(i);
    auto luma = [&](int j) {
      const u8* p = s + static_cast<std::ptrdiff_t>(clampTo(i64{x} + j, srcWidth)) * 4;
      // The weights apply to samples 1..3 of the pixel, scaled down by 4096 and offset by 16. A
      // pixel of 255, 255, 255 gives (3518 x 255) >> 12 = 219, plus 16 = 235, and the min keeps
      // every result within 255.
      const int v = ((1053 * p[1] + 2064 * p[2] + 401 * p[3]) >> 12) + 16;
      return static_cast<u8>(std::min(v, 255));
    };
    for (int j = left; j < end; ++j) d[j] = luma(j);
    // luma(0) and luma(w - 1) read the clamped edge columns, which are the same values every
    // margin position would produce.
    const u8 first = luma(0), last = luma(w - 1);
    std::fill(d, d + left, first);
    std::fill(d + end, d + w, last);
  }
  return 1;
}

int argbToFloatPlanes_8u(const u8* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y,
                         PIMG3<float>* dst, PIMG<u8>* work) {
  // The 8-bit ARGB variant; plane k takes sample k + 1.
  return floatPlanesWindow(src, srcStrideBytes, srcWidth, srcHeight, x, y, dst, work);
}

int argbToFloatPlanes_16u(const unsigned short* src, int srcStrideBytes, int srcWidth, int srcHeight, int x, int y,
                          PIMG3<float>* dst, PIMG<unsigned short>* work) {
  // The 16-bit ARGB variant, with the stride given in bytes.
  return floatPlanesWindow(src, srcStrideBytes, srcWidth, srcHeight, x, y, dst, work);
}

int initTileIter(TileIter* iter, int tileWidth, int tileHeight, int borderX, int borderY, int startX, int startY,
                 int areaWidth, int areaHeight) {
  // tileWidth includes a border on each side, so the area advances by tileWidth - 2 borderX per
  // column.
  if (iter == nullptr || borderX < 0 || borderY < 0 || areaWidth <= 0 || areaHeight <= 0) return 0;
  const i64 innerW = i64{tileWidth} - 2 * i64{borderX}, innerH = i64{tileHeight} - 2 * i64{borderY};
  if (innerW <= 0 || innerH <= 0) return 0;
  // Column and row counts are rounded up. With tileWidth 64, borderX 8 and areaWidth 100: the
  // inner width is 48, there are 3 columns, and the last column is 100 - 96 = 4 wide.
  const i64 columns = (areaWidth + innerW - 1) / innerW, rows = (areaHeight + innerH - 1) / innerH;
  // The 64-bit checks keep the tile count and every origin and area end within int.
  if (columns * rows + 1 > INT32_MAX || i64{startX} - borderX < INT32_MIN || i64{startY} - borderY < INT32_MIN ||
      i64{startX} + areaWidth > INT32_MAX || i64{startY} + areaHeight > INT32_MAX)
    return 0;
  // Zero-initialising also sets column and row to 0, so the first tile is (0, 0).
  TileIter t{};
  t.borderX = borderX;
  t.borderY = borderY;
  t.startX = startX;
  t.startY = startY;
  t.innerWidth = static_cast<int>(innerW);
  t.innerHeight = static_cast<int>(innerH);
  t.columns = static_cast<int>(columns);
  t.rows = static_cast<int>(rows);
  t.lastWidth = static_cast<int>(areaWidth - innerW * (columns - 1));
  t.lastHeight = static_cast<int>(areaHeight - innerH * (rows - 1));
  // Tile numbers run from 1 to tileEnd - 1, one per tile.
  t.tileNumber = 1;
  t.tileEnd = t.columns * t.rows + 1;
  // A tile's origin lies a border before its inner area, so the first origin can be negative.
  t.originX = startX - borderX;
  t.originY = startY - borderY;
  // With a single column (or row), the first tile is also the last and takes the last width (or
  // height).
  t.curWidth = t.columns == 1 ? t.lastWidth : t.innerWidth;
  t.curHeight = t.rows == 1 ? t.lastHeight : t.innerHeight;
  *iter = t;
  return 1;
}

int nextTile(TileIter* iter) {
  if (iter == nullptr) return 0;
  TileIter& t = *iter;
  // Tiles advance along a row first, then to the start of the next row.
  if (t.column + 1 < t.columns) {
    ++t.column;
    t.curWidth = t.column == t.columns - 1 ? t.lastWidth : t.innerWidth;
  } else {
    // After the last tile this returns 0 and leaves the iterator unchanged.
    if (t.row + 1 >= t.rows) return 0;
    t.column = 0;
    ++t.row;
    t.curWidth = t.columns == 1 ? t.lastWidth : t.innerWidth;
    t.curHeight = t.row == t.rows - 1 ? t.lastHeight : t.innerHeight;
  }
  // The origin is recomputed from column and row, so the last, narrower tile still starts a whole
  // inner width after the one before it.
  t.originX = t.column * t.innerWidth + t.startX - t.borderX;
  t.originY = t.row * t.innerHeight + t.startY - t.borderY;
  ++t.tileNumber;
  return 1;
}

}  // namespace rklib

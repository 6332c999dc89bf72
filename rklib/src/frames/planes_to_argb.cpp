/*
 * Writes three planes into samples 1..3 of a host's four-sample pixels, converting to RGB when
 * asked. Every writer first runs placeRegion, which checks the buffer and clips the requested
 * region to it and to the planes. The integer writers go through placeOrCopy, which also does the
 * unconverted copy, so only the conversion paths run their own code. Rows are split into bands,
 * each band writing its own destination rows. Failing prim statuses go through checkStatus with
 * MemoryException.
 */
#include "rklib/src/frames/planes_to_argb.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "prim/colour/ycbcr601.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "prim/pixels/samples.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "rklib/src/colour/colour.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

// Rows in one float slice of planesToARGB_16s, so the scratch per band is at most this many rows
// high.
constexpr int kBandRows = 32;

// The region a writer stores: cw x ch samples from (x0, y0) of the planes to pixel (dx, dy).
struct Region {
  int x0, y0, dx, dy, cw, ch;
  prim::Size size() const { return prim::Size{cw, ch}; }
};

// False when the writer must refuse; otherwise the region clipped to the buffer and to planes of pw x ph (it may
// come out empty).
bool placeRegion(const void* dst, int stride, int W, int H, int bytesPerPixel, int x0, int y0, int dx, int dy, int w,
                 int h, int pw, int ph, Region& r) {
  if (dst == nullptr || W <= 0 || H <= 0) return false;
  // llabs admits negative (bottom-up) strides, and the product is taken in long long so that a
  // wide buffer cannot wrap. Example: a W = 100 ARGB 8-bit buffer needs a stride of at least 400
  // bytes either way.
  if (std::llabs(static_cast<long long>(stride)) < static_cast<long long>(W) * bytesPerPixel) return false;
  if (dx < 0 || dy < 0 || dx >= W || dy >= H) return false;
  // Clipped to the buffer, with the sums in long long: W = 100, dx = 90 and w = 20 give cw = 10.
  r = Region{
      x0, y0, dx, dy, static_cast<long long>(dx) + w > W ? W - dx : w, static_cast<long long>(dy) + h > H ? H - dy : h};
  // An empty region (a w or h that is not positive, for instance) succeeds here before (x0, y0) is
  // checked against the planes, so writing nothing is never refused for a bad plane origin.
  if (r.cw <= 0 || r.ch <= 0) return true;
  if (x0 < 0 || y0 < 0 || x0 >= pw || y0 >= ph) return false;
  // Second clip, to the planes: with pw = 50 and x0 = 45, a cw of 10 becomes 5.
  r.cw = std::min(r.cw, pw - x0);
  r.ch = std::min(r.ch, ph - y0);
  return true;
}

template <class T>
bool threePlanes(const PIMG<T>* const planes[3], int& pw, int& ph) {
  // pw and ph become the smallest width and height of the three planes, so a region clipped to
  // them lies inside each one.
  pw = ph = 0;
  for (int k = 0; k < 3; ++k) {
    if (planes[k] == nullptr || planes[k]->data == nullptr) return false;
    pw = k == 0 ? planes[k]->width : std::min(pw, planes[k]->width);
    ph = k == 0 ? planes[k]->height : std::min(ph, planes[k]->height);
  }
  return true;
}

template <class T>
T* pixelAt(void* dst, int stride, int x, int y) {
  return prim::rowAt(static_cast<T*>(dst), stride, y) + static_cast<std::ptrdiff_t>(x) * 4;
}

template <class T>
const T* sampleAt(const PIMG<T>* plane, int x, int y) {
  return plane->row(y) + x;
}

// Each plane's region into sample k + 1 of the pixels, unchanged.
template <class T>
void copyPlanes(const PIMG<T>* const planes[3], const Region& r, void* dst, int stride) {
  for (int k = 0; k < 3; ++k)
    checkStatus(prim::insertChannel(sampleAt(planes[k], r.x0, r.y0), planes[k]->step,
                                    pixelAt<T>(dst, stride, r.dx, r.dy), stride, 4, k + 1, r.size()),
                MemoryException{});
}

// What is left to a writer of integer planes after the checks: refuse, nothing (an empty region, or the planes
// copied unchanged), or the conversion of the region r.
enum class Pending { kRefuse, kDone, kConvert };

template <class T>
Pending placeOrCopy(const PIMG<T>* const planes[3], int x0, int y0, void* dst, int stride, int W, int H, int dx,
                    int dy, int w, int h, u8 convert, Region& r) {
  int pw = 0, ph = 0;
  if (!threePlanes(planes, pw, ph) ||
      !placeRegion(dst, stride, W, H, 4 * static_cast<int>(sizeof(T)), x0, y0, dx, dy, w, h, pw, ph, r))
    return Pending::kRefuse;
  if (r.cw <= 0 || r.ch <= 0) return Pending::kDone;
  if (convert != 0) return Pending::kConvert;
  copyPlanes(planes, r, dst, stride);
  return Pending::kDone;
}

}  // namespace

int planesToARGB_8u(const PIMG<u8>* planeY, const PIMG<u8>* planeCb, const PIMG<u8>* planeCr, int x0, int y0, u8* dst,
                    int stride, int W, int H, int dx, int dy, int w, int h, u8 convert, PIMG3<u8>* /*work*/) {
  const PIMG<u8>* const planes[3] = {planeY, planeCb, planeCr};
  Region r{};
  const Pending pending = placeOrCopy(planes, x0, y0, dst, stride, W, H, dx, dy, w, h, convert, r);
  if (pending != Pending::kConvert) return pending == Pending::kDone ? 1 : 0;
  // This check runs only on the conversion path, after placeOrCopy, so with convert = 0 planes of
  // different steps are accepted. The refusal still comes before any write.
  if (planeCb->step != planeY->step || planeCr->step != planeY->step) return 0;
  // Each band converts its rows [first, last) of the region in one yCbCr601ToRgb call. The sources
  // start at plane row y0 + first and are read with planeY's step for all three planes. The
  // results go to pixel row r.dy + first.
  forRowBands(r.ch, r.cw, [&](int first, int last) {
    const u8* const src[3] = {sampleAt(planeY, x0, y0 + first), sampleAt(planeCb, x0, y0 + first),
                              sampleAt(planeCr, x0, y0 + first)};
    checkStatus(prim::yCbCr601ToRgb(src, planeY->step, pixelAt<u8>(dst, stride, r.dx, r.dy + first), stride,
                                    prim::Size{r.cw, last - first}, 4, 1),
                MemoryException{});
  });
  return 1;
}

int planesToARGB_16s(const PIMG<short>* planeY, const PIMG<short>* planeCb, const PIMG<short>* planeCr, int x0, int y0,
                     void* dst, int stride, int W, int H, int dx, int dy, int w, int h, u8 convert,
                     PIMG3<short>* work) {
  const PIMG<short>* const planes[3] = {planeY, planeCb, planeCr};
  Region r{};
  const Pending pending = placeOrCopy(planes, x0, y0, dst, stride, W, H, dx, dy, w, h, convert, r);
  if (pending != Pending::kConvert) return pending == Pending::kDone ? 1 : 0;
  // Bands of rows go to threads outside parallel regions, each converted in slices that keep its float scratch
  // small and in cache; the conversion is per pixel, so the result is the same as one pass over the region. All
  // scratch is had before the first write.
  const int bands = rowBands(r.ch, r.cw);
  const int slice = std::min(r.ch, kBandRows);
  ScopedImg<PIMG3<short>> ownWork;
  // The caller's work is used only when there is a single band and it holds at least r.cw x slice
  // samples. Otherwise one block of slice rows per band is allocated: if rowBands gives 2 for ch =
  // 100, slice is 32 and the scratch is 64 rows high.
  if (bands > 1 || work == nullptr || work->data[0] == nullptr || work->width < r.cw || work->height < slice) {
    allocImg3_16s(ownWork.get(), r.cw, slice * bands);
    work = ownWork.get();
  }
  ScopedImg<PIMG3<float>> rgb;
  // Allocated before forIndexedRowBands runs, so an allocation failure throws before any pixel is
  // written.
  allocImg3_32f(rgb.get(), r.cw, slice * bands);
  forIndexedRowBands(r.ch, r.cw, [&](int band, int first, int last) {
    // Each band owns scratch rows top .. top + slice - 1 in both rgb and work, so bands never
    // share scratch.
    const int top = band * slice;
    // A band's rows go in slices of at most slice rows: a band of 50 rows runs as 32 rows and then
    // 18.
    for (int y = first; y < last; y += slice) {
      const prim::Size rows{r.cw, std::min(slice, last - y)};
      PIMG3<float> part{{rgb->row(0, top), rgb->row(1, top), rgb->row(2, top)}, rgb->step, rows.width, rows.height};
      short* const out[3] = {work->row(0, top), work->row(1, top), work->row(2, top)};
      for (int k = 0; k < 3; ++k)
        checkStatus(prim::convert(sampleAt(planes[k], x0, y0 + y), planes[k]->step, part.data[k], part.step, rows),
                    MemoryException{});
      YCbCr2RGB_32f_P3(&part, 0.f, 32767.f);
      for (int k = 0; k < 3; ++k) {
        // Converted back to 16-bit by truncation into work, overwriting a caller's record, and
        // then inserted as sample k + 1.
        checkStatus(prim::convert(part.data[k], part.step, out[k], work->step, rows, 1, prim::RoundMode::kTruncate),
                    MemoryException{});
        checkStatus(prim::insertChannel(out[k], work->step, pixelAt<short>(dst, stride, r.dx, r.dy + y), stride, 4,
                                        k + 1, rows),
                    MemoryException{});
      }
    }
  });
  return 1;
}

namespace {

template <class D>
int floatPlanesToPixels(const PIMG3<float>* planes, int x0, int y0, void* dst, int stride, int W, int H, int dx, int dy,
                        int w, int h, D ceiling, bool clampPlanes) {
  if (planes == nullptr || planes->data[0] == nullptr || planes->data[1] == nullptr || planes->data[2] == nullptr)
    return 0;
  Region r{};
  if (!placeRegion(dst, stride, W, H, 4 * sizeof(D), x0, y0, dx, dy, w, h, planes->width, planes->height, r)) return 0;
  if (r.cw <= 0 || r.ch <= 0) return 1;
  for (int k = 0; k < 3; ++k) {
    float* src = planes->row(k, y0) + x0;
    // The clamp writes into the caller's planes, so values above 32768 in the region stay lowered
    // after the call.
    if (clampPlanes)
      for (int y = 0; y < r.ch; ++y) {
        float* row = prim::rowAt(src, planes->step, y);
        for (int x = 0; x < r.cw; ++x) row[x] = row[x] > 32768.f ? 32768.f : row[x];
      }
    checkStatus(prim::storeSamples(src, planes->step, 1, pixelAt<D>(dst, stride, r.dx, r.dy), stride, 4, k + 1,
                                   r.size(), ceiling),
                MemoryException{});
  }
  return 1;
}

}  // namespace

int planesToARGB_32f16u(PIMG3<float>* planes, int x0, int y0, void* dst, int stride, int W, int H, int dx, int dy,
                        int w, int h, PIMG<unsigned short>* /*work*/) {
  return floatPlanesToPixels<std::uint16_t>(planes, x0, y0, dst, stride, W, H, dx, dy, w, h, 65535, true);
}

int planesToARGB_32f8u(const PIMG3<float>* planes, int x0, int y0, u8* dst, int stride, int W, int H, int dx, int dy,
                       int w, int h, PIMG<u8>* /*work*/) {
  return floatPlanesToPixels<std::uint8_t>(planes, x0, y0, dst, stride, W, H, dx, dy, w, h, 255, false);
}

}  // namespace rklib

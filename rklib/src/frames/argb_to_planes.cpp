#include "rklib/src/frames/argb_to_planes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "prim/border/replicate_border.h"
#include "prim/colour/ycbcr601.h"
#include "prim/convert/convert.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"
#include "rklib/src/colour/colour.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

using u8 = unsigned char;

constexpr int kBandRows = 32;

// Where the window [offset, offset + dstLen) of the destination meets a source of srcLen samples: source index
// src0 goes to destination index skip, copy samples are loaded and pad samples after them are replicated.
struct AxisClip {
  int src0;
  int skip;
  int copy;
  int pad;
};

AxisClip clipAxis(int offset, int dstLen, int srcLen) {
  const std::int64_t begin = offset;
  const std::int64_t end = begin + dstLen;
  if (end <= 0) return {0, dstLen - 1, 1, 0};  // left of the source: the first sample fills the window
  if (begin >= srcLen) return {srcLen - 1, 0, 1, dstLen - 1};
  const std::int64_t s0 = begin < 0 ? 0 : begin;
  const std::int64_t s1 = end > srcLen ? srcLen : end;
  const int skip = static_cast<int>(s0 - begin);
  const int copy = static_cast<int>(s1 - s0);
  return {static_cast<int>(s0), skip, copy, dstLen - skip - copy};
}

struct Window {
  AxisClip x;
  AxisClip y;
};

// The source's checks shared by the loaders: prim::kOk or the reason to refuse.
prim::Status checkSource(const void* src, int srcStep, int sw, int sh, int bytesPerPixel) {
  if (src == nullptr) return prim::kNullPtr;
  if (sw <= 0 || sh <= 0) return prim::kSizeErr;
  if (std::llabs(static_cast<long long>(srcStep)) < static_cast<long long>(sw) * bytesPerPixel) return prim::kStepErr;
  return prim::kOk;
}

template <class T>
bool holds(const PIMG<T>* plane, int w, int h) {
  return plane->data != nullptr && plane->width >= w && plane->height >= h;
}

// Converts the part of the window inside the source into three planes of one step and replicates the rest.
void loadWindow8u(const void* src, int srcStep, const Window& win, int channels, int first, u8* const planes[3],
                  int step, int w, int h) {
  const u8* origin = prim::rowAt(static_cast<const u8*>(src), srcStep, win.y.src0) +
                     static_cast<std::ptrdiff_t>(win.x.src0) * channels;
  u8* inner[3];
  for (int k = 0; k < 3; ++k) inner[k] = prim::rowAt(planes[k], step, win.y.skip) + win.x.skip;
  checkStatus(prim::rgbToYCbCr601(origin, srcStep, inner, step, prim::Size{win.x.copy, win.y.copy}, channels, first),
              MemoryException{});
  for (int k = 0; k < 3; ++k)
    checkStatus(
        prim::replicateBorder(planes[k], step, prim::Size{w, h}, 1, win.y.skip, win.y.pad, win.x.skip, win.x.pad),
        MemoryException{});
}

// The 8-bit loaders into three planes of one step (the record's own).
int loadRecord8u(const void* src, int srcStep, int sw, int sh, int x, int y, int channels, int first, PIMG3<u8>* dst) {
  const int w = dst->width, h = dst->height;
  if (static_cast<long long>(w) * h == 0) return 1;
  if (w < 0 || h < 0 || dst->data[0] == nullptr || dst->data[1] == nullptr || dst->data[2] == nullptr) return 0;
  loadWindow8u(src, srcStep, {clipAxis(x, w, sw), clipAxis(y, h, sh)}, channels, first, dst->data, dst->step, w, h);
  return 1;
}

}  // namespace

int argbToPlanes_8u(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y, PIMG<u8>* planeY,
                    PIMG<u8>* planeCb, PIMG<u8>* planeCr, PIMG3<u8>* /*work*/) {
  if (checkSource(src, srcStep, srcWidth, srcHeight, 4) != prim::kOk || planeY == nullptr) return 0;
  const int w = planeY->width, h = planeY->height;
  if (static_cast<long long>(w) * h == 0) return 1;
  if (w < 0 || h < 0) return 0;
  PIMG<u8>* planes[3] = {planeY, planeCb, planeCr};
  bool oneStep = true;
  for (PIMG<u8>* p : planes) {
    if (p != nullptr && !holds(p, w, h)) return 0;
    oneStep = oneStep && p != nullptr && p->step == planeY->step;
  }
  if (oneStep) {
    PIMG3<u8> view{{planeY->data, planeCb->data, planeCr->data}, planeY->step, w, h};
    return loadRecord8u(src, srcStep, srcWidth, srcHeight, x, y, 4, 1, &view);
  }
  // Planes of different steps, or a plane left out: converted in scratch, then copied plane by plane.
  ScopedImg<PIMG3<u8>> scratch;
  allocImg3_8u(scratch.get(), w, h);
  loadRecord8u(src, srcStep, srcWidth, srcHeight, x, y, 4, 1, scratch.get());
  for (int k = 0; k < 3; ++k)
    if (planes[k] != nullptr)
      checkStatus(prim::copy(scratch->data[k], scratch->step, planes[k]->data, planes[k]->step, prim::Size{w, h}),
                  MemoryException{});
  return 1;
}

int argbToPlanes3_8u(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y, PIMG3<u8>* dst,
                     PIMG3<u8>* /*work*/) {
  if (checkSource(src, srcStep, srcWidth, srcHeight, 4) != prim::kOk || dst == nullptr) return 0;
  return loadRecord8u(src, srcStep, srcWidth, srcHeight, x, y, 4, 1, dst);
}

int rgbToPlanes3_8u(const void* src, int srcStep, int srcWidth, int srcHeight, PIMG3<u8>* dst, PIMG3<u8>* /*work*/) {
  const prim::Status s = checkSource(src, srcStep, srcWidth, srcHeight, 3);
  if (s != prim::kOk) return s;
  if (dst == nullptr) return prim::kNullPtr;
  return loadRecord8u(src, srcStep, srcWidth, srcHeight, 0, 0, 3, 0, dst) == 1 ? prim::kOk : prim::kNullPtr;
}

int argbToPlanes_16s(const void* src, int srcStep, int srcWidth, int srcHeight, int x, int y, PIMG<short>* planeY,
                     PIMG<short>* planeCb, PIMG<short>* planeCr, PIMG3<short>* work) {
  if (checkSource(src, srcStep, srcWidth, srcHeight, 8) != prim::kOk || planeY == nullptr) return 0;
  const int w = planeY->width, h = planeY->height;
  if (static_cast<long long>(w) * h == 0) return 1;
  if (w < 0 || h < 0) return 0;
  PIMG<short>* planes[3] = {planeY, planeCb, planeCr};
  for (PIMG<short>* p : planes)
    if (p != nullptr && !holds(p, w, h)) return 0;
  const Window win{clipAxis(x, w, srcWidth), clipAxis(y, h, srcHeight)};
  const prim::Size inside{win.x.copy, win.y.copy};

  // The window's inside is converted band by band straight into the planes (the conversion is per pixel, so it
  // commutes with the edge replication that follows); the scratch stays small and in cache.
  const int band = std::min(inside.height, kBandRows);
  ScopedImg<PIMG3<short>> ownWork;
  if (work == nullptr || work->data[0] == nullptr || work->width < inside.width || work->height < band) {
    allocImg3_16s(ownWork.get(), inside.width, band);
    work = ownWork.get();
  }
  ScopedImg<PIMG3<float>> rgb;
  allocImg3_32f(rgb.get(), inside.width, band);
  const short* origin = prim::rowAt(static_cast<const short*>(src), srcStep, win.y.src0) +
                        static_cast<std::ptrdiff_t>(win.x.src0) * 4;
  for (int y = 0; y < inside.height; y += band) {
    const prim::Size rows{inside.width, std::min(band, inside.height - y)};
    PIMG3<float> part{{rgb->data[0], rgb->data[1], rgb->data[2]}, rgb->step, rows.width, rows.height};
    for (int k = 0; k < 3; ++k) {
      checkStatus(prim::extractChannel(prim::rowAt(origin, srcStep, y), srcStep, 4, k + 1, work->data[k], work->step,
                                       rows),
                  MemoryException{});
      checkStatus(prim::convert(work->data[k], work->step, part.data[k], part.step, rows), MemoryException{});
    }
    RGB2YCbCr_32f_P3(&part, 0.f, 32767.f);
    for (int k = 0; k < 3; ++k)
      if (planes[k] != nullptr)
        checkStatus(prim::convert(part.data[k], part.step, planes[k]->row(win.y.skip + y) + win.x.skip,
                                  planes[k]->step, rows, 1, prim::RoundMode::kTruncate),
                    MemoryException{});
  }
  for (PIMG<short>* p : planes)
    if (p != nullptr)
      checkStatus(prim::replicateBorder(p->data, p->step, prim::Size{w, h}, 1, win.y.skip, win.y.pad, win.x.skip,
                                        win.x.pad),
                  MemoryException{});
  return 1;
}

}  // namespace rklib

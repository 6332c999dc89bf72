/*
 * Sharpens image planes in place by unsharp masking. Each call first has fit size the object's
 * scratch images to the frame. sharpenPlane then blurs the plane's interior into the blur image,
 * scales the detail (frame minus blur) by k / 32, and writes blur plus scaled detail back into the
 * frame. Unsigned 8-bit samples cannot hold a negative detail, so that path keeps the positive and
 * negative parts in two images and applies them as an add and then a subtract; 16-bit samples use
 * one signed detail image. The three planes of apply_8uP3 run one after another through the same
 * scratch set.
 */
#include "rklib/src/multiframe/unsharp_mask.h"

#include <algorithm>

#include "prim/arith/add_sub.h"
#include "prim/arith/arith.h"
#include "prim/core/saturate.h"
#include "prim/filter2d/filter2d.h"
#include "foundation/errors.h"
#include "rklib/src/multiframe/planes.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

constexpr int kScaleShift = 5;  // k is in 1/32 units

// The interior the Gaussian writes, and the same region of a record.
struct Interior {
  int border;
  prim::Size size;
};

// The border is the Gaussian's radius: 1 for wide 0, 2 otherwise. A 10 x 10 frame with wide 1
// gives border 2 and a 6 x 6 interior; a frame narrower than 3 or 5 samples gives a size of 0 or
// less, on which sharpenPlane returns.
Interior interiorOf(int width, int height, int wide) {
  const int border = wide == 0 ? 1 : 2;
  return Interior{border, prim::Size{width - 2 * border, height - 2 * border}};
}

// Frame and scratch images have the frame's size, so the same offset points at the same sample in
// each.
template <class T>
T* at(const PIMG<T>& img, int border) {
  return img.row(border) + border;
}

template <class T>
void blurInterior(const PIMG<T>& frame, const PIMG<T>& blur, const Interior& in) {
  const T* src = at(frame, in.border);
  T* dst = at(blur, in.border);
  // Only the interior is written, because the kernel reads the border samples around it.
  const prim::Status status = in.border == 1 ? prim::filterGauss3x3(src, frame.step, dst, blur.step, in.size)
                                             : prim::filterGauss5x5(src, frame.step, dst, blur.step, in.size);
  checkStatus(status, MemoryException{});
}

void sharpenPlane(const PIMG<unsigned char>& frame, float gain, int wide, const PIMG<unsigned char>& blur,
                  const PIMG<unsigned char>& pos, const PIMG<unsigned char>& neg) {
  const int k = unsharpScale(gain);
  const Interior in = interiorOf(frame.width, frame.height, wide);
  if (k == 0 || in.size.width <= 0 || in.size.height <= 0 || frame.data == nullptr) return;
  blurInterior(frame, blur, in);
  unsigned char* f = at(frame, in.border);
  unsigned char* g = at(blur, in.border);
  unsigned char* p = at(pos, in.border);
  unsigned char* n = at(neg, in.border);
  const prim::Size sz = in.size;
  // Worked case f = 100, g = 90, k = 48: p = 10 x 48 / 32 = 15, n = sat(90 - 100) = 0, so f
  // becomes 90 + 15 - 0 = 105. At most one of p and n is non-zero at a sample.
  checkStatus(prim::sub(f, frame.step, g, blur.step, p, pos.step, sz), MemoryException{});
  checkStatus(prim::mulC(p, pos.step, k, p, pos.step, sz, 1, kScaleShift), MemoryException{});
  // n must be taken from f before the add below overwrites f.
  checkStatus(prim::sub(g, blur.step, f, frame.step, n, neg.step, sz), MemoryException{});
  checkStatus(prim::mulC(n, neg.step, k, n, neg.step, sz, 1, kScaleShift), MemoryException{});
  checkStatus(prim::add(g, blur.step, p, pos.step, f, frame.step, sz, 1, 0), MemoryException{});
  checkStatus(prim::sub(f, frame.step, n, neg.step, f, frame.step, sz), MemoryException{});
}

void sharpenPlane(const PIMG<short>& frame, float gain, int wide, const PIMG<short>& blur, const PIMG<short>& detail) {
  const int k = unsharpScale(gain);
  const Interior in = interiorOf(frame.width, frame.height, wide);
  if (k == 0 || in.size.width <= 0 || in.size.height <= 0 || frame.data == nullptr) return;
  blurInterior(frame, blur, in);
  short* f = at(frame, in.border);
  short* g = at(blur, in.border);
  short* d = at(detail, in.border);
  const prim::Size sz = in.size;
  // The 16-bit detail is signed, so one image carries both signs.
  checkStatus(prim::sub(f, frame.step, g, blur.step, d, detail.step, sz), MemoryException{});
  checkStatus(prim::mulC(d, detail.step, k, d, detail.step, sz, 1, kScaleShift), MemoryException{});
  checkStatus(prim::add(d, detail.step, g, blur.step, f, frame.step, sz, 1, 0), MemoryException{});
}

}  // namespace

// NaN fails the comparison and gives 0. 1.05f widened to double lies just below 1.05, so it gives
// 0 as well. Gain 1.5 gives 48; gain 12 is capped at 8 and gives 256.
int unsharpScale(float gain) {
  if (!(static_cast<double>(gain) > 1.05)) return 0;
  return prim::truncate<int>(std::min(gain, 8.f) * 32.f);
}

UnsharpMask::UnsharpMask() : bytes_{}, shorts_{} {}

UnsharpMask::~UnsharpMask() {
  release(&shorts_);
  release(&bytes_);
}

template <class T>
void UnsharpMask::release(Scratch<T>* s) {
  releaseImg(&s->detailNeg);
  releaseImg(&s->detailPos);
  releaseImg(&s->blur);
}

// Keeps the scratch images when they already hold the frame's size; otherwise replaces all of them, so that a
// set left half-allocated by a failure is made whole on the next call.
template <class T>
void UnsharpMask::fit(Scratch<T>* s, int width, int height, bool withNegative) {
  // With a non-positive size, a record of matching size counts as fitting without data, since
  // there is nothing to allocate.
  const bool empty = width <= 0 || height <= 0;
  const auto fits = [&](const PIMG<T>& img) {
    return img.width == width && img.height == height && (empty || img.data != nullptr);
  };
  // detailNeg is compared only when the caller needs it; the 16-bit set never allocates it.
  if (fits(s->blur) && fits(s->detailPos) && (!withNegative || fits(s->detailNeg))) return;
  release(s);
  const ImgSize size = makeSize(width, height);
  allocImg(&s->blur, size);
  allocImg(&s->detailPos, size);
  if (withNegative) allocImg(&s->detailNeg, size);
}

void UnsharpMask::apply_8u(PIMG<unsigned char>* frame, float gain, int wide) {
  fit(&bytes_, frame->width, frame->height, true);
  sharpenPlane(*frame, gain, wide, bytes_.blur, bytes_.detailPos, bytes_.detailNeg);
}

void UnsharpMask::apply_8uP3(PIMG3<unsigned char>* frame, const float gain[3], int wide) {
  fit(&bytes_, frame->width, frame->height, true);
  // Each plane is finished before the next starts, so the shared blur and detail images can be
  // reused.
  for (int p = 0; p < 3; ++p)
    sharpenPlane(planeRecord(frame, p), gain[p], wide, bytes_.blur, bytes_.detailPos, bytes_.detailNeg);
}

void UnsharpMask::apply_16s(PIMG<short>* frame, float gain, int wide) {
  fit(&shorts_, frame->width, frame->height, false);
  sharpenPlane(*frame, gain, wide, shorts_.blur, shorts_.detailPos);
}

}  // namespace rklib

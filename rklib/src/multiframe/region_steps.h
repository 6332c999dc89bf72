// Region building blocks shared by the multi-frame kernels of this room: displaced plane views, the read-window
// and aliasing checks, and the smoothing steps that end the difference maps (cross median, 3x3 and 5x5 means,
// the 9-tap Gaussian). Internal to rklib/src/multiframe.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "rklib/src/records/pimg.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

// One plane read from (x, y) on: row(r) is the row of the region's r-th output row.
template <class T>
struct PlaneAt {
  T* origin;
  std::ptrdiff_t step;
  T* row(int r) const { return prim::rowAt(origin, step, r); }
};

template <class T>
PlaneAt<const T> planeAt(const PIMG<T>* img, int x, int y) {
  return {img->row(y) + x, img->step};
}
template <class T>
PlaneAt<const T> planeAt(const PIMG3<T>* img, int plane, int x, int y) {
  return {img->row(plane, y) + x, img->step};
}
template <class T>
PlaneAt<T> outAt(PIMG<T>* img) {
  return {img->data, img->step};
}
template <class T>
PlaneAt<T> outAt(PIMG3<T>* img, int plane) {
  return {img->data[plane], img->step};
}

// A region-sized view of a record (which covers the region).
template <class T>
PIMG<T> regionView(const PIMG<T>* img, int w, int h) {
  return PIMG<T>{img->data, img->step, w, h};
}

// Whether the w x h window at (x, y) lies inside the record (a window of no area always does).
template <class Record>
bool windowInside(const Record* img, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return true;
  return img != nullptr && x >= 0 && y >= 0 && static_cast<long long>(x) + w <= img->width &&
         static_cast<long long>(y) + h <= img->height;
}

// The bytes a record's planes span, for the overlap check of outputs against inputs.
struct ByteSpan {
  const std::uint8_t* lo = nullptr;
  const std::uint8_t* hi = nullptr;  // one past the end
};
template <class T>
ByteSpan spanOf(const T* data, int step, int width, int height) {
  if (data == nullptr || width <= 0 || height <= 0) return {};
  const auto* first = reinterpret_cast<const std::uint8_t*>(data);
  const auto* last = reinterpret_cast<const std::uint8_t*>(prim::rowAt(data, step, height - 1));
  return {std::min(first, last), std::max(first, last) + static_cast<std::size_t>(width) * sizeof(T)};
}
inline bool overlaps(ByteSpan a, ByteSpan b) {
  return a.lo != nullptr && b.lo != nullptr && a.lo < b.hi && b.lo < a.hi;
}
template <class T>
bool overlaps(const PIMG<T>* out, const PIMG<T>* in) {
  if (out == nullptr || in == nullptr) return false;
  return overlaps(spanOf(out->data, out->step, out->width, out->height),
                  spanOf(in->data, in->step, in->width, in->height));
}
template <class T>
bool overlaps(const PIMG3<T>* out, const PIMG<T>* in) {
  if (out == nullptr) return false;
  for (int k = 0; k < 3; ++k) {
    const PIMG<T> plane{out->data[k], out->step, out->width, out->height};
    if (overlaps(&plane, in)) return true;
  }
  return false;
}
template <class T>
bool overlaps(const PIMG<T>* out, const PIMG3<T>* in) {
  return overlaps(in, out);
}
template <class T>
bool overlaps(const PIMG3<T>* out, const PIMG3<T>* in) {
  if (out == nullptr || in == nullptr) return false;
  for (int k = 0; k < 3; ++k) {
    const PIMG<T> plane{out->data[k], out->step, out->width, out->height};
    if (overlaps(&plane, in)) return true;
  }
  return false;
}

// No output overlaps any input: outputs are written while the inputs are still read.
template <class Out, class... Ins>
bool clearOf(const Out* out, const Ins*... ins) {
  return (!overlaps(out, ins) && ...);
}

// dst = the 5-sample cross median of src in the interior (1-sample ring from src). src and dst are w x h and must
// not overlap.
template <class T>
void crossMedianInto(const PIMG<T>& src, const PIMG<T>& dst);

// dst(i, j) = rne(mean of the (2r+1) x (2r+1) neighbourhood of src) for border <= i < w - border and likewise j;
// the rest of dst is not written. r is 1 or 2, border >= r. Nothing when the interior is empty.
template <class T>
void boxMeanInto(const PIMG<T>& src, const PIMG<T>& dst, int r, int border);

// The 9-tap Gaussian of sigma in place, with a work image of the image's size, only for sigma > 0.8f.
void gaussIfWide(PIMG<unsigned char>* img, float sigma, PIMG<unsigned char>* work);

// Copies a w x h region between two planes.
template <class T>
void copyPlane(PlaneAt<const T> src, PlaneAt<T> dst, int w, int h) {
  for (int r = 0; r < h; ++r) std::copy(src.row(r), src.row(r) + w, dst.row(r));
}

}  // namespace rklib

#include "qvenhlib/filters/border_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "prim/border/replicate_border.h"
#include "prim/copy/copy.h"
#include "foundation/errors.h"

namespace qvenh {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class T, int n>
const T* regionAt(const IMG<T, n>* img, int x, int y) {
  return prim::rowAt(static_cast<const T*>(img->roi), img->step, y) + static_cast<std::ptrdiff_t>(x) * n;
}
template <class T, int n>
T* regionAt(IMG<T, n>* img, int x, int y) {
  return prim::rowAt(img->roi, img->step, y) + static_cast<std::ptrdiff_t>(x) * n;
}

// Whether the w x h block at the region origin, widened by the four margins, lies inside the image's pixels.
template <class T, int n>
bool blockInside(const IMG<T, n>* img, int w, int h, int left, int top, int right, int bottom) {
  if (img == nullptr || img->roi == nullptr || img->data == nullptr || img->step <= 0) return false;
  const std::ptrdiff_t offset = reinterpret_cast<const std::uint8_t*>(img->roi) -
                                reinterpret_cast<const std::uint8_t*>(img->data);
  if (offset < 0) return false;
  const std::ptrdiff_t y0 = offset / img->step;
  const std::ptrdiff_t x0 = offset % img->step / static_cast<std::ptrdiff_t>(sizeof(T) * n);
  return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && w >= 0 && h >= 0 && x0 >= left && y0 >= top &&
         x0 + w + right <= img->width && y0 + h + bottom <= img->height;
}

// The stripes of copyBorder_*: within the source's full size, both blocks inside their images; otherwise nothing
// is copied.
template <class T>
void copyStripes(const IMG<T, 1>* src, IMG<T, 1>* dst, int top, int bottom, int left, int right) {
  if (src == nullptr) return;
  const int w = src->width;
  const int h = src->height;
  if (!blockInside(src, w, h, 0, 0, 0, 0) || !blockInside(dst, w, h, 0, 0, 0, 0)) return;
  top = std::max(top, 0), bottom = std::max(bottom, 0), left = std::max(left, 0), right = std::max(right, 0);
  if (w <= 0 || h <= 0 || top > h || bottom > h || left > w || right > w) return;
  checkStatus(prim::copyBorder(static_cast<const T*>(src->roi), src->step, dst->roi, dst->step, prim::Size{w, h}, top,
                               bottom, left, right),
              kErrImageAlloc);
}

// In-place replication in a raw buffer, where arguments that leave no inner row or column (or no buffer) are this
// library's no-op rather than a failure.
template <class T>
void fillBorder(T* data, int step, int width, int height, int channels, int top, int bottom, int left, int right) {
  if (prim::checkRegion(data, step, {width, height}, sizeof(T) * channels) != prim::kOk) return;
  if (top < 0 || bottom < 0 || left < 0 || right < 0 || top + bottom >= height || left + right >= width) return;
  checkStatus(prim::replicateBorder(data, step, {width, height}, channels, top, bottom, left, right), kErrImageAlloc);
}

// Replicates the region's edge into `left`, `top`, `right` and `bottom` pixels around it.
template <int n>
void extendBorder(IMG<std::uint8_t, n>* image, int left, int top, int right, int bottom) {
  if (image == nullptr) return;
  const int w = image->roiWidth, h = image->roiHeight;
  if (w <= 0 || h <= 0 || !blockInside(image, w, h, left, top, right, bottom)) return;
  checkStatus(prim::replicateBorder(regionAt(image, -left, -top), image->step, {left + w + right, top + h + bottom}, n,
                                    top, bottom, left, right),
              kErrImageAlloc);
}

}  // namespace

void copyBorder_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst, int top, int bottom, int left, int right) {
  copyStripes(src, dst, top, bottom, left, right);
}

void copyBorder_16s_C1R(const IMG<std::int16_t, 1>* src, IMG<std::int16_t, 1>* dst, int columns, int rows) {
  copyStripes(src, dst, rows, rows, columns, columns);
}

int copyReplicate_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst) {
  const int w = src->width;
  const int h = src->height;
  const int dw = dst->width;
  const int dh = dst->height;
  const int cw = std::min(w, dw);
  const int ch = std::min(h, dh);
  checkStatus(prim::copy(regionAt(src, 0, 0), src->step, regionAt(dst, 0, 0), dst->step, {cw, ch}), kErrImageAlloc);
  if (w < dw) {
    for (int y = 0; y < ch; ++y) {
      float* row = regionAt(dst, 0, y);
      std::fill(row + w, row + dw, row[w - 1]);
    }
  }
  // The extra rows repeat the last row as already widened, so the new corner holds the last sample.
  for (int y = h; y < dh; ++y)
    std::memcpy(regionAt(dst, 0, y), regionAt(dst, 0, h - 1), static_cast<std::size_t>(dw) * sizeof(float));
  return 1;
}

void fillBorder_32f_C1IR(float* data, int step, int width, int height, int top, int bottom, int left, int right) {
  fillBorder(data, step, width, height, 1, top, bottom, left, right);
}

void fillBorder_8u_C1IR(std::uint8_t* data, int step, int width, int height, int top, int bottom, int left,
                        int right) {
  fillBorder(data, step, width, height, 1, top, bottom, left, right);
}

void fillBorder_8u_C3IR(std::uint8_t* data, int step, int width, int height, int top, int bottom, int left,
                        int right) {
  fillBorder(data, step, width, height, 3, top, bottom, left, right);
}

void extendBorder_8u_IR(IMG<std::uint8_t, 1>* image, int left, int top, int right, int bottom) {
  extendBorder(image, left, top, right, bottom);
}

void extendBorder_8u_IR(IMG<std::uint8_t, 3>* image, int left, int top, int right, int bottom) {
  extendBorder(image, left, top, right, bottom);
}

}  // namespace qvenh

/*
 * Replicates or copies the border frame of plain image records, either in place or from one record
 * to another. replicateBorder checks the counts with sidesFit and copies the outer rows from the
 * nearest inner row. It then fills the outer columns of every row, including the rows just
 * written, so each corner takes the inner corner pixel. The typed entry points forward to it, the
 * three-plane ones plane by plane, while copyBorder copies four strips through the copy primitive.
 */
#include "rklib/src/pimg_border.h"

#include <cstring>

#include "prim/copy/copy.h"

namespace {

// A side of `count` lines needs an inner line to copy from: counts fit and leave at least one line inside.
bool sidesFit(int first, int last, int extent) {
  // Example: extent 10 with first 2 and last 3 passes (5 < 10) and leaves rows 2..6 inside, while
  // 5 and 5 fails because no inner line would remain. The sum is taken in long long so large
  // counts cannot overflow.
  if (first < 0 || last < 0) return false;
  if (first == 0 && last == 0) return true;
  return static_cast<long long>(first) + last < extent;
}

}  // namespace

template <class T>
int replicateBorder(T* data, int step, int width, int height, int top, int bottom, int left, int right) {
  // All-zero counts succeed before the null and size checks, so an empty record with nothing to do
  // is still accepted.
  if (top == 0 && bottom == 0 && left == 0 && right == 0) return 1;
  if (data == nullptr || width <= 0 || height <= 0) return 0;
  if (!sidesFit(top, bottom, height) || !sidesFit(left, right, width)) return 0;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(T);
  const auto rowOf = [&](int y) { return prim::rowAt(data, step, y); };
  // The top rows copy row `top` and the bottom rows copy row height - bottom - 1, which are the
  // first and last inner rows.
  for (int y = 0; y < top; ++y) std::memcpy(rowOf(y), rowOf(top), rowBytes);
  for (int y = height - bottom; y < height; ++y) std::memcpy(rowOf(y), rowOf(height - bottom - 1), rowBytes);
  if (left == 0 && right == 0) return 1;
  // Columns are filled after the rows and over the full height, so the corner blocks copy an inner
  // corner pixel that the row pass has already spread outward.
  for (int y = 0; y < height; ++y) {
    T* row = rowOf(y);
    const T l = row[left];
    for (int x = 0; x < left; ++x) row[x] = l;
    const T r = row[width - right - 1];
    for (int x = width - right; x < width; ++x) row[x] = r;
  }
  return 1;
}

namespace {

template <class T>
int replicatePlanes(PIMG3<T>* img, int top, int bottom, int left, int right) {
  // Only the last plane's result is returned.
  int result = 1;
  for (int k = 0; k < 3; ++k)
    result = replicateBorder(img->data[k], img->step, img->width, img->height, top, bottom, left, right);
  return result;
}

template <class T>
int copyBorder(const PIMG<T>* src, PIMG<T>* dst, int a, int b) {
  const int w = src->width, h = src->height;
  // `a` is the column count and `b` the row count; counts larger than src, or a dst smaller than
  // src, give kSizeErr before any write.
  if (a < 0 || b < 0 || a > w || b > h || dst->width < w || dst->height < h) return prim::kSizeErr;
  if (src->data == nullptr || dst->data == nullptr) return prim::kNullPtr;
  const auto at = [](auto* base, int step, int x, int y) { return prim::rowAt(base, step, y) + x; };
  prim::copy(src->data, src->step, dst->data, dst->step, prim::Size{w, b});
  prim::copy(at(src->data, src->step, 0, h - b), src->step, at(dst->data, dst->step, 0, h - b), dst->step,
             prim::Size{w, b});
  prim::copy(src->data, src->step, dst->data, dst->step, prim::Size{a, h});
  // Only this last copy's status is returned; the statuses of the three earlier strips are
  // dropped.
  return prim::copy(at(src->data, src->step, w - a, 0), src->step, at(dst->data, dst->step, w - a, 0), dst->step,
                    prim::Size{a, h});
}

}  // namespace

int replicateBorder_32f_P3(PIMG3<float>* img, int top, int bottom, int left, int right) {
  return replicatePlanes(img, top, bottom, left, right);
}
int replicateBorder_8u_P3(PIMG3<unsigned char>* img, int top, int bottom, int left, int right) {
  return replicatePlanes(img, top, bottom, left, right);
}
int replicateBorder_16s(PIMG<short>* img, int top, int bottom, int left, int right) {
  return replicateBorder(img->data, img->step, img->width, img->height, top, bottom, left, right);
}
int replicateBorder_16u(PIMG<unsigned short>* img, int top, int bottom, int left, int right) {
  return replicateBorder(img->data, img->step, img->width, img->height, top, bottom, left, right);
}
int replicateBorder_8u(PIMG<unsigned char>* img, int top, int bottom, int left, int right) {
  return replicateBorder(img->data, img->step, img->width, img->height, top, bottom, left, right);
}
// Takes left and right before top and bottom, and reorders them for the shared template.
int replicateBorder_32f(PIMG<float>* img, int left, int right, int top, int bottom) {
  return replicateBorder(img->data, img->step, img->width, img->height, top, bottom, left, right);
}

int copyBorderBlocks_32f(const PIMG<float>* src, PIMG<float>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}
int copyBorderBlocks_16s(const PIMG<short>* src, PIMG<short>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}
int copyBorderBlocks_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}

template int replicateBorder<float>(float*, int, int, int, int, int, int, int);
template int replicateBorder<short>(short*, int, int, int, int, int, int, int);
template int replicateBorder<unsigned short>(unsigned short*, int, int, int, int, int, int, int);
template int replicateBorder<unsigned char>(unsigned char*, int, int, int, int, int, int, int);

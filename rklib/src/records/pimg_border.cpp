/*
 * Border helpers on plain records, backed by the primitives layer. Replication hands each plane to
 * the primitive as a one-channel image and maps its status to 1 or 0. Block copying checks that
 * dst is large enough, then passes the same count for both opposite sides to the primitive's
 * border copy.
 */
#include "rklib/src/records/pimg_border.h"

#include "prim/border/replicate_border.h"

namespace rklib {

using namespace rk;  // the foundation: images, errors, trace, parallel helpers

namespace {

template <class T>
int replicateBorder(T* data, int step, int width, int height, int top, int bottom, int left, int right) {
  // All-zero counts return 1 without reaching the primitive, whatever the record holds.
  if (top == 0 && bottom == 0 && left == 0 && right == 0) return 1;
  return prim::replicateBorder(data, step, prim::Size{width, height}, 1, top, bottom, left, right) == prim::kOk ? 1 : 0;
}

template <class T>
int replicatePlanes(PIMG3<T>* img, int top, int bottom, int left, int right) {
  int result = 1;
  // Only the last plane's result reaches the caller.
  for (int k = 0; k < 3; ++k)
    result = replicateBorder(img->data[k], img->step, img->width, img->height, top, bottom, left, right);
  return result;
}

template <class T>
prim::Status copyBorder(const PIMG<T>* src, PIMG<T>* dst, int columns, int rows) {
  const int w = src->width, h = src->height;
  // Only dst's size is checked here; the counts and the pointers are left to the primitive.
  if (dst->width < w || dst->height < h) return prim::kSizeErr;
  // `rows` serves as both the top and the bottom count, and `columns` as both the left and the
  // right count.
  return prim::copyBorder(src->data, src->step, dst->data, dst->step, prim::Size{w, h}, rows, rows, columns, columns);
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
// Counts arrive as left, right, top, bottom and are passed on in the template's top, bottom, left,
// right order.
int replicateBorder_32f(PIMG<float>* img, int left, int right, int top, int bottom) {
  return replicateBorder(img->data, img->step, img->width, img->height, top, bottom, left, right);
}

prim::Status copyBorderBlocks_32f(const PIMG<float>* src, PIMG<float>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}
prim::Status copyBorderBlocks_16s(const PIMG<short>* src, PIMG<short>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}
prim::Status copyBorderBlocks_8u(const PIMG<unsigned char>* src, PIMG<unsigned char>* dst, int columns, int rows) {
  return copyBorder(src, dst, columns, rows);
}

}  // namespace rklib

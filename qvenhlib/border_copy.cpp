/*
 * Border copies and replication for single-channel float images and raw float buffers, addressed
 * from region origins through regionAt and handed to prim::copy and prim::replicateBorder.
 */
#include "qvenhlib/border_copy.h"

#include <algorithm>
#include <cstring>

#include "prim/border/replicate_border.h"
#include "prim/copy/copy.h"

namespace {

const float* regionAt(const IMG<float, 1>* img, int x, int y) {
  return prim::rowAt(static_cast<const float*>(img->roi), img->step, y) + x;
}
float* regionAt(IMG<float, 1>* img, int x, int y) { return prim::rowAt(img->roi, img->step, y) + x; }

}  // namespace

void copyBorder_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst, int top, int bottom, int left, int right) {
  const int w = src->width;
  const int h = src->height;
  // Each stripe lands at the same x, y in dst; the left and right stripes recopy the corners of
  // the top and bottom ones, and each copy's status replaces the previous one in dst->status.
  auto stripe = [&](int x, int y, int sw, int sh) {
    dst->status = prim::copy(regionAt(src, x, y), src->step, regionAt(dst, x, y), dst->step, {sw, sh});
  };
  if (top > 0) stripe(0, 0, w, top);
  if (bottom > 0) stripe(0, h - bottom, w, bottom);
  if (left > 0) stripe(0, 0, left, h);
  if (right > 0) stripe(w - right, 0, right, h);
}

int copyReplicate_32f_C1R(const IMG<float, 1>* src, IMG<float, 1>* dst) {
  const int w = src->width;
  const int h = src->height;
  const int dw = dst->width;
  const int dh = dst->height;
  const int cw = std::min(w, dw);
  const int ch = std::min(h, dh);
  dst->status = prim::copy(regionAt(src, 0, 0), src->step, regionAt(dst, 0, 0), dst->step, {cw, ch});
  // Example: a 3 x 2 source into a 5 x 3 destination copies 3 x 2, fills columns 3 and 4 of rows 0
  // and 1 from column 2, then row 2 copies the widened row 1.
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
  prim::replicateBorder(data, step, {width, height}, 1, top, bottom, left, right);
}
